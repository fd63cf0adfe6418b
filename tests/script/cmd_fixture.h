// Shared by the script command tests: an interpreter with the whole command
// set, evaluation of one line with its code, result and printed output, and
// (for the display tests) a private Xvfb with one context opened through the
// interface on a sample grid file from make_sample (variables U V W T P RH).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "api/talvor.h"
#include "engine/context.h"
#include "run.h"
#include "script/commands.h"
#include "script/interp.h"
#include "xvfb.h"

namespace talvor::test {

inline std::string capture_stdout(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

struct Answer {
  int code = -1;
  std::string result;
  std::string printed;  // what the interface printed meanwhile
};

class Script {
 public:
  Script() : interp_(Tcl_CreateInterp()) {
    register_commands(interp_);
    Tcl_Eval(interp_, "set ctx 0");
  }
  ~Script() { Tcl_DeleteInterp(interp_); }
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  Answer eval(const std::string& line) {
    Answer a;
    a.printed = capture_stdout([&] { a.code = Tcl_Eval(interp_, line.c_str()); });
    a.result = interp_->result ? interp_->result : "";
    return a;
  }
  Tcl_Interp* interp() { return interp_; }

 private:
  Tcl_Interp* interp_;
};

// One line, the code and the exact result it must give.
struct Case {
  const char* line;
  int code;
  const char* result;
};

inline void run_cases(Script& s, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    Answer a = s.eval(c.line);
    EXPECT_EQ(a.code, c.code) << c.line << " -> " << a.result;
    EXPECT_EQ(a.result, c.result) << c.line;
  }
}

// A private display and context 0 opened on a 10 x 12 x 5 sample with three
// time steps, for the whole test program.
class LiveContext : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new Xvfb();
    ASSERT_TRUE(server_->ok()) << server_->error();
    setenv("DISPLAY", server_->display().c_str(), 1);
    dir_ = new TempDir();
    sample_ = dir_->file("sample.tlg");
    auto r = run({program("make_sample"), "-o", sample_, "-rows", "10", "-cols", "12", "-levels", "5",
                  "-times", "3"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string out = capture_stdout([] {
      talvor_initialize(0);
      EXPECT_EQ(talvor_init_begin(0), TALVOR_OK);
      EXPECT_EQ(talvor_init_window(0, "script test", 0, 0, 160, 120), TALVOR_OK);
      EXPECT_EQ(talvor_open_gridfile(0, sample_.c_str(), 0), TALVOR_OK);
      EXPECT_EQ(talvor_init_end(0), TALVOR_OK);
    });
    ASSERT_NE(talvor::api::context_at(0), nullptr) << out;
  }
  static void TearDownTestSuite() {
    talvor_destroy_context(0, 1);
    talvor_terminate(1);
    delete dir_;
    delete server_;
  }
  static talvor_context* ctx() { return talvor::api::context_at(0); }

  static inline Xvfb* server_ = nullptr;
  static inline TempDir* dir_ = nullptr;
  static inline std::string sample_;
};

}  // namespace talvor::test
