// Computed variables from one line of text, "name = expression".
//
// Parsing. get_token cuts the text into numbers, operators ("+-*/(),=" and
// "**") and names (a letter, then letters, digits, apostrophes and
// underscores). A recursive descent over four levels turns the expression
// into a postfix step program:
//   sum      get_exp3   ["-"] product { ("+" | "-") product }
//   product  get_exp2   power { ("*" | "/") power }
//   power    get_exp1   primary [ "**" primary ]
//   primary  get_exp0   function "(" sum { "," sum } ")" | "(" sum ")" | variable | number
// The leading minus of a sum negates its first product only (-a*b is
// -(a*b), -a+b is (-a)+b); "+" and "-" never begin a primary, so "a - -b"
// and "+a" are refused. Each level reads one token ahead and sets the cursor
// back when the token is not its own.
//
// Evaluation. For every time step the steps run over whole grids of the
// levels all the variables read have in common: a load pushes a fresh copy
// of the variable's grid (or a grid of the constant), an operator pops its
// operands and pushes the result, written into one operand's buffer. Every
// buffer comes from the context's pool. A missing operand (1.0e30 or more,
// or not a number) gives a missing result, 1.0e35. So does a result that is
// not a finite value below 1.0e30 (a division by zero, the logarithm of 0, an
// overflow): an infinity or a not-a-number in a grid would spoil the
// variable's value range and every graphic made from it.

#include "engine/expression.h"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/rules.h"
#include "engine/context.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"

namespace talvor::engine {
namespace {

constexpr int NUM_FUNCS = 20;
constexpr const char* funcnames[NUM_FUNCS] = {
    "sqrt", "exp", "log", "sin", "cos", "tan", "atan", "abs", "min", "max",
    "SQRT", "EXP", "LOG", "SIN", "COS", "TAN", "ATAN", "ABS", "MIN", "MAX"};
constexpr int functypes[NUM_FUNCS] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                      0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr int numargs[10] = {1, 1, 1, 1, 1, 1, 1, 1, 2, 2};
constexpr char opchars[] = "+-*/(),=";

enum func_code : int {
  F_SQRT = 0, F_EXP, F_LOG, F_SIN, F_COS, F_TAN, F_ATAN, F_ABS, F_MIN, F_MAX
};

// Letters, digits and names in ASCII whatever the locale; bytes above 127
// begin no token.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '\'' || c == '_'; }

// Numbers are read in the C locale, whatever the program's.
double c_strtod(const char* s, char** end) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (c_locale == static_cast<locale_t>(0)) return std::strtod(s, end);
  return strtod_l(s, end, c_locale);
}

void set_message(char* message, const char* text, const char* name = nullptr) {
  if (!message) return;
  if (name)
    std::snprintf(message, EXPR_MESSAGE_SIZE, text, name);
  else
    std::snprintf(message, EXPR_MESSAGE_SIZE, "%s", text);
}

int append(expr_program* prog, int op, int arg, float value, char* message) {
  if (prog->NumSteps >= EXPR_MAX_STEPS - 1) {
    set_message(message, "Error:  expression too long");
    return -1;
  }
  prog->Op[prog->NumSteps] = op;
  prog->Arg[prog->NumSteps] = arg;
  prog->Value[prog->NumSteps] = value;
  prog->NumSteps++;
  return 0;
}

int find_function(const char* name) {
  for (int i = 0; i < NUM_FUNCS; i++)
    if (std::strcmp(name, funcnames[i]) == 0) return functypes[i];
  return -1;
}

// ---------------------------------------------------------------------------
// Evaluation.

// A result that is not a finite value below the missing threshold becomes
// the missing value.
inline float finish(float x) { return (x < 1.0e30f && x > -INFINITY) ? x : MISSING; }

void negate(float* a, int64_t n) {
  for (int64_t i = 0; i < n; i++) a[i] = talvor::is_missing(a[i]) ? MISSING : -a[i];
}

template <typename F>
void binary(const float* left, float* right, int64_t n, F f) {
  for (int64_t i = 0; i < n; i++) {
    const float l = left[i], r = right[i];
    const float v = f(l, r);
    right[i] = (talvor::is_missing(l) || talvor::is_missing(r)) ? MISSING : finish(v);
  }
}

template <typename F>
void unary(float* a, int64_t n, F f) {
  for (int64_t i = 0; i < n; i++) {
    const float x = a[i];
    a[i] = talvor::is_missing(x) ? MISSING : finish(f(x));
  }
}

void arithmetic(int op, const float* left, float* right, int64_t n) {
  switch (op) {
    case EXPR_ADD: binary(left, right, n, [](float l, float r) { return l + r; }); break;
    case EXPR_SUBTRACT: binary(left, right, n, [](float l, float r) { return l - r; }); break;
    case EXPR_MULTIPLY: binary(left, right, n, [](float l, float r) { return l * r; }); break;
    case EXPR_DIVIDE: binary(left, right, n, [](float l, float r) { return l / r; }); break;
    default:
      binary(left, right, n, [](float l, float r) {
        return static_cast<float>(std::pow(static_cast<double>(l), static_cast<double>(r)));
      });
  }
}

// The one-argument functions in double precision, stored as floats.
void function1(int code, float* a, int64_t n) {
  auto d = [](double (*f)(double)) {
    return [f](float x) { return static_cast<float>(f(static_cast<double>(x))); };
  };
  switch (code) {
    case F_SQRT: unary(a, n, d([](double x) { return std::sqrt(x); })); break;
    case F_EXP: unary(a, n, d([](double x) { return std::exp(x); })); break;
    case F_LOG: unary(a, n, d([](double x) { return std::log(x); })); break;
    case F_SIN: unary(a, n, d([](double x) { return std::sin(x); })); break;
    case F_COS: unary(a, n, d([](double x) { return std::cos(x); })); break;
    case F_TAN: unary(a, n, d([](double x) { return std::tan(x); })); break;
    case F_ATAN: unary(a, n, d([](double x) { return std::atan(x); })); break;
    default: unary(a, n, [](float x) { return std::fabs(x); }); break;
  }
}

// min and max: the result goes into the first argument's buffer.
void function2(int code, float* first, const float* second, int64_t n) {
  for (int64_t i = 0; i < n; i++) {
    const float a = first[i], b = second[i];
    const float v = code == F_MIN ? (b < a ? b : a) : (b > a ? b : a);
    first[i] = (talvor::is_missing(a) || talvor::is_missing(b)) ? MISSING : v;
  }
}

// The operand stack of one time step; every buffer still on it goes back to
// the pool when the step ends.
class grid_stack {
 public:
  grid_stack(talvor_context* ctx, int64_t n) : ctx_(ctx), n_(n) {}
  ~grid_stack() { clear(); }
  grid_stack(const grid_stack&) = delete;
  grid_stack& operator=(const grid_stack&) = delete;

  // A new buffer of n floats, or null when the pool has none.
  float* fresh() { return static_cast<float*>(allocate(ctx_, n_ * 4)); }
  void give_back(float* p) { deallocate(ctx_, p, n_ * 4); }
  bool push(float* p) {
    if (depth_ >= EXPR_MAX_STEPS) {
      give_back(p);
      return false;
    }
    grids_[depth_++] = p;
    return true;
  }
  float* pop() { return grids_[--depth_]; }
  float* top() const { return grids_[depth_ - 1]; }
  int depth() const { return depth_; }
  void clear() {
    while (depth_ > 0) give_back(pop());
  }

 private:
  talvor_context* ctx_;
  int64_t n_;
  float* grids_[EXPR_MAX_STEPS] = {};
  int depth_ = 0;
};

// The levels of a variable's stored grids when the evaluation began: a
// recomputed destination read by its own expression still holds its old
// layout at the steps not yet recomputed.
struct var_levels {
  int nl = 0, low = 0;
};

// Pushes the n values of variable v at step t from common level low on.
// 0, or -1 with the message written.
int load_variable(talvor_context* ctx, grid_stack& stack, int t, int v, const var_levels& lv,
                  int low, int nl, char* message) {
  float* buf = stack.fresh();
  if (!buf) {
    set_message(message, "Error:  out of memory");
    return -1;
  }
  compressed_grid g(ctx, t, v);
  const int k0 = low - lv.low;
  if (!g || k0 < 0 || k0 + nl > lv.nl) {
    stack.give_back(buf);
    set_message(message, "Error:  couldn't get a grid of %s", ctx->VarName[v]);
    return -1;
  }
  const int64_t offset = int64_t{k0} * ctx->Nr * ctx->Nc * ctx->CompressMode;
  tlgDecompressGrid(ctx->Nr, ctx->Nc, nl, ctx->CompressMode,
                    static_cast<const uint8_t*>(g.data()) + offset, g.ga() + k0, g.gb() + k0, buf);
  stack.push(buf);
  return 0;
}

// Runs the program over step t; the result grid (the caller gives it back),
// or null with the message written (empty for a program that does not end
// with one grid).
float* run_program(talvor_context* ctx, const expr_program& prog, int t, const var_levels* lv,
                   int low, int nl, int64_t n, char* message) {
  grid_stack stack(ctx, n);
  for (int s = 0; s < prog.NumSteps && s < EXPR_MAX_STEPS; s++) {
    const int op = prog.Op[s];
    switch (op) {
      case EXPR_LOAD_VAR: {
        const int v = prog.Arg[s];
        if (v < 0 || v >= ctx->NumVars || v >= MAXVARS) {
          set_message(message, "Error:  illegal program step");
          return nullptr;
        }
        if (load_variable(ctx, stack, t, v, lv[v], low, nl, message) < 0) return nullptr;
        break;
      }
      case EXPR_LOAD_CONST: {
        float* buf = stack.fresh();
        if (!buf) {
          set_message(message, "Error:  out of memory");
          return nullptr;
        }
        // An infinite constant ("1e999") is missing like any other of 1.0e30 or more.
        std::fill(buf, buf + n, finish(prog.Value[s]));
        stack.push(buf);
        break;
      }
      case EXPR_NEGATE:
        if (stack.depth() < 1) return nullptr;
        negate(stack.top(), n);
        break;
      case EXPR_ADD:
      case EXPR_SUBTRACT:
      case EXPR_MULTIPLY:
      case EXPR_DIVIDE:
      case EXPR_POWER: {
        if (stack.depth() < 2) return nullptr;
        float* right = stack.pop();
        float* left = stack.pop();
        arithmetic(op, left, right, n);
        stack.give_back(left);
        stack.push(right);
        break;
      }
      case EXPR_CALL: {
        const int code = prog.Arg[s];
        if (code < 0 || code > 9) {
          set_message(message, "Error:  illegal program step");
          return nullptr;
        }
        if (stack.depth() < numargs[code]) return nullptr;
        if (numargs[code] == 1) {
          function1(code, stack.top(), n);
        } else {
          float* second = stack.pop();
          function2(code, stack.top(), second, n);
          stack.give_back(second);
        }
        break;
      }
      default:
        set_message(message, "Error:  illegal program step");
        return nullptr;
    }
  }
  if (stack.depth() != 1) return nullptr;
  return stack.pop();
}

}  // namespace

// ---------------------------------------------------------------------------
// Parsing.

int find_variable(const talvor_context* ctx, const char* name) {
  if (!ctx || !name) return -1;
  const int nv = std::min(ctx->NumVars, MAXVARS);
  for (int v = 0; v < nv; v++) {
    const size_t len = strnlen(ctx->VarName[v], sizeof ctx->VarName[v]);
    if (std::strlen(name) == len && std::memcmp(ctx->VarName[v], name, len) == 0) return v;
  }
  return -1;
}

int get_token(const char** cursor, int* op, float* number, char* name) {
  const char* p = *cursor;
  while (*p == ' ' || *p == '\t') p++;
  *cursor = p;
  if (*p == '\0') return TOKEN_END;
  if (p[0] == '*' && p[1] == '*') {
    *op = OP_POWER;
    *cursor = p + 2;
    return TOKEN_OPERATOR;
  }
  if (const char* at = std::strchr(opchars, *p)) {
    *op = static_cast<int>(at - opchars);
    *cursor = p + 1;
    return TOKEN_OPERATOR;
  }
  if (is_digit(*p) || *p == '.') {
    char* end = nullptr;
    const double d = c_strtod(p, &end);
    if (end && end > p) {
      *number = static_cast<float>(d);
      *cursor = end;
      return TOKEN_NUMBER;
    }
  }
  if (is_letter(*p)) {
    int n = 0;
    while (n < EXPR_MAX_NAME - 1 && is_name_char(p[n])) {
      name[n] = p[n];
      n++;
    }
    name[n] = '\0';
    *cursor = p + n;
    return TOKEN_NAME;
  }
  return TOKEN_OTHER;
}

int get_exp3(talvor_context* ctx, expr_program* prog, const char** cursor, char* message) {
  int op = 0;
  float number = 0.0f;
  char name[EXPR_MAX_NAME];
  const char* start = *cursor;
  const bool negative = get_token(cursor, &op, &number, name) == TOKEN_OPERATOR && op == OP_MINUS;
  if (!negative) *cursor = start;
  if (get_exp2(ctx, prog, cursor, message) < 0) return -1;
  if (negative && append(prog, EXPR_NEGATE, 0, 0.0f, message) < 0) return -1;
  for (;;) {
    const char* before = *cursor;
    if (get_token(cursor, &op, &number, name) != TOKEN_OPERATOR ||
        (op != OP_PLUS && op != OP_MINUS)) {
      *cursor = before;
      return 0;
    }
    if (get_exp2(ctx, prog, cursor, message) < 0) return -1;
    if (append(prog, op, 0, 0.0f, message) < 0) return -1;
  }
}

int get_exp2(talvor_context* ctx, expr_program* prog, const char** cursor, char* message) {
  int op = 0;
  float number = 0.0f;
  char name[EXPR_MAX_NAME];
  if (get_exp1(ctx, prog, cursor, message) < 0) return -1;
  for (;;) {
    const char* before = *cursor;
    if (get_token(cursor, &op, &number, name) != TOKEN_OPERATOR ||
        (op != OP_TIMES && op != OP_DIVIDE)) {
      *cursor = before;
      return 0;
    }
    if (get_exp1(ctx, prog, cursor, message) < 0) return -1;
    if (append(prog, op, 0, 0.0f, message) < 0) return -1;
  }
}

int get_exp1(talvor_context* ctx, expr_program* prog, const char** cursor, char* message) {
  int op = 0;
  float number = 0.0f;
  char name[EXPR_MAX_NAME];
  if (get_exp0(ctx, prog, cursor, message) < 0) return -1;
  const char* before = *cursor;
  if (get_token(cursor, &op, &number, name) != TOKEN_OPERATOR || op != OP_POWER) {
    *cursor = before;
    return 0;
  }
  if (get_exp0(ctx, prog, cursor, message) < 0) return -1;
  return append(prog, EXPR_POWER, 0, 0.0f, message);
}

namespace {

// A sum one level deeper in the nesting (inside parentheses or a call).
int nested_sum(talvor_context* ctx, expr_program* prog, const char** cursor, char* message) {
  if (prog->Depth >= EXPR_MAX_DEPTH) {
    set_message(message, "Error:  expression too long");
    return -1;
  }
  prog->Depth++;
  const int rc = get_exp3(ctx, prog, cursor, message);
  prog->Depth--;
  return rc;
}

}  // namespace

int get_exp0(talvor_context* ctx, expr_program* prog, const char** cursor, char* message) {
  int op = 0;
  float number = 0.0f;
  char name[EXPR_MAX_NAME];
  const char* start = *cursor;
  const int kind = get_token(cursor, &op, &number, name);
  if (kind == TOKEN_END) {
    *cursor = start;
    set_message(message, "Error:  syntax");
    return -1;
  }
  if (kind == TOKEN_NAME) {
    const char* after_name = *cursor;
    int op2 = 0;
    float number2 = 0.0f;
    char name2[EXPR_MAX_NAME];
    if (get_token(cursor, &op2, &number2, name2) == TOKEN_OPERATOR && op2 == OP_LEFT) {
      const int code = find_function(name);
      if (code < 0) {
        set_message(message, "Error:  illegal function name: %s", name);
        return -1;
      }
      int count = 0;
      for (;;) {
        if (nested_sum(ctx, prog, cursor, message) < 0) return -1;
        count++;
        const int k = get_token(cursor, &op2, &number2, name2);
        if (k == TOKEN_OPERATOR && op2 == OP_COMMA) continue;
        if (k == TOKEN_OPERATOR && op2 == OP_RIGHT) break;
        set_message(message, "Error:  missing right paren in call to %s", name);
        return -1;
      }
      if (count != numargs[code]) {
        set_message(message, "Error:  wrong number of arguments in call to %s", name);
        return -1;
      }
      return append(prog, EXPR_CALL, code, 0.0f, message);
    }
    *cursor = after_name;
    const int v = find_variable(ctx, name);
    if (v < 0) {
      set_message(message, "Error:  bad variable name: %s", name);
      return -1;
    }
    if (append(prog, EXPR_LOAD_VAR, v, 0.0f, message) < 0) return -1;
    bool seen = false;
    for (int i = 0; i < prog->NumUsedVars; i++) seen = seen || prog->UsedVar[i] == v;
    if (!seen && prog->NumUsedVars < MAXVARS) prog->UsedVar[prog->NumUsedVars++] = v;
    return 0;
  }
  if (kind == TOKEN_OPERATOR && op == OP_LEFT) {
    if (nested_sum(ctx, prog, cursor, message) < 0) return -1;
    if (get_token(cursor, &op, &number, name) != TOKEN_OPERATOR || op != OP_RIGHT) {
      set_message(message, "Error:  missing right paren");
      return -1;
    }
    return 0;
  }
  if (kind == TOKEN_NUMBER) return append(prog, EXPR_LOAD_CONST, 0, number, message);
  *cursor = start;
  set_message(message, "Error:  bad expression");
  return -1;
}

int parse(talvor_context* ctx, expr_program* prog, const char* text, char* name, int* var,
          int* recompute, char* message) {
  int op = 0;
  float number = 0.0f;
  const char* cursor = text ? text : "";
  char token[EXPR_MAX_NAME];
  if (get_token(&cursor, &op, &number, token) != TOKEN_NAME) {
    set_message(message, "Error:  must start with name of new variable");
    return -1;
  }
  // The variable keeps only the first 8 characters of its name, so the
  // destination is the variable of that stored name: a longer name must not
  // make a second variable beside one that already bears it.
  token[8] = '\0';
  std::snprintf(name, EXPR_MAX_NAME, "%s", token);
  const int existing = find_variable(ctx, token);
  if (existing >= 0 && ctx->VarType[existing] != TALVOR_EXPRESSION) {
    set_message(message, "Error:  destination variable name  %s  already used", token);
    return -1;
  }
  *recompute = existing >= 0 ? 1 : 0;
  if (get_token(&cursor, &op, &number, token) != TOKEN_OPERATOR || op != OP_EQUALS) {
    set_message(message, "Error:  missing equals sign");
    return -1;
  }
  prog->NumSteps = 0;
  prog->NumUsedVars = 0;
  prog->Depth = 0;
  if (get_exp3(ctx, prog, &cursor, message) < 0) return -1;
  if (get_token(&cursor, &op, &number, token) != TOKEN_END) {
    set_message(message, "Error:  syntax");
    return -1;
  }
  if (existing >= 0) {
    // The value range is reset when the first new grid is installed, so a
    // failed evaluation leaves the variable as it was.
    *var = existing;
    return 0;
  }
  const int v = allocate_computed_variable(ctx, name);
  if (v < 0) {
    set_message(message, "Error:  Max number of variables reached");
    return -1;
  }
  *var = v;
  return 0;
}

int compute_var(talvor_context* ctx, const char* text, char* name, char* message, int* recompute) {
  if (message) message[0] = '\0';
  if (name) name[0] = '\0';
  char scratch_name[EXPR_MAX_NAME];
  char scratch_message[EXPR_MESSAGE_SIZE];
  if (!name) name = scratch_name;
  if (!message) message = scratch_message;
  message[0] = '\0';
  int again = 0;
  if (recompute) *recompute = 0;
  if (!ctx) {
    set_message(message, "Error:  must start with name of new variable");
    return -1;
  }

  expr_program prog{};
  int dest = -1;
  if (parse(ctx, &prog, text, name, &dest, &again, message) < 0) return -1;
  if (recompute) *recompute = again;

  // A new variable that cannot be computed is removed again; a recomputed one
  // keeps every grid it had and a range that covers them all.
  const float old_min = ctx->MinVal[dest], old_max = ctx->MaxVal[dest];
  bool installed_any = false;  // the range was reset
  auto fail = [&] {
    if (!again) {
      deallocate_variable(ctx, dest);
    } else if (installed_any) {
      ctx->MinVal[dest] = std::min(ctx->MinVal[dest], old_min);
      ctx->MaxVal[dest] = std::max(ctx->MaxVal[dest], old_max);
    }
    return -1;
  };

  // The levels every variable read has in common, taken from the variables
  // whose grids are actually stored (a clone reads its source's).
  var_levels lv[MAXVARS];
  int top = ctx->MaxNl, low = 0;
  for (int i = 0; i < prog.NumUsedVars; i++) {
    const int v = prog.UsedVar[i];
    const int s = ctx->CloneTable[v] >= 0 && ctx->CloneTable[v] < MAXVARS ? ctx->CloneTable[v] : v;
    lv[v] = var_levels{ctx->Nl[s], ctx->LowLev[s]};
    top = std::min(top, lv[v].low + lv[v].nl);
    low = std::max(low, lv[v].low);
  }
  const int nl = top - low;
  if (nl <= 0) {
    set_message(message, "Error:  grids don't overlap in the vertical");
    return fail();
  }
  const int64_t n = int64_t{ctx->Nr} * ctx->Nc * nl;

  for (int t = 0; t < ctx->NumTimes && t < MAXTIMES; t++) {
    float* result = run_program(ctx, prog, t, lv, low, nl, n, message);
    if (!result) return fail();
    if (!installed_any) {
      min_max_init(ctx, dest);
      installed_any = true;
    }
    const int ok = install_new_grid(ctx, t, dest, result, nl, low);
    deallocate(ctx, result, n * 4);
    if (!ok) {
      set_message(message, "Error:  out of memory");
      return fail();
    }
  }
  return dest;
}

}  // namespace talvor::engine
