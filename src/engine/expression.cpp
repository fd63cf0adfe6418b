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
// Evaluation. For every time step the program runs over the levels all the
// variables read have in common, element by element, as a stack machine: a
// load pushes the variable's values (or the constant), an operator pops its
// operands and pushes the result. It runs over blocks of a thousand
// elements at a time, every step over one block before the next block
// starts, so the operands stay in the processor's cache; the steps that
// need no library function run on vectors. Every buffer comes from the
// context's pool. A missing operand (1.0e30 or more, or not a number) gives
// a missing result, 1.0e35. So does a result that is not a finite value
// below 1.0e30 (a division by zero, the logarithm of 0, an overflow): an
// infinity or a not-a-number in a grid would spoil the variable's value
// range and every graphic made from it.

#include "engine/expression.h"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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

// Where the block loop finds the values of the variables: f(state, start,
// len, values) points values[v] at the len values of variable v from start on.
struct blocks_ref {
  void (*f)(void* state, int64_t start, int64_t len, const float** values);
  void* state;
  void operator()(int64_t start, int64_t len, const float** values) const {
    f(state, start, len, values);
  }
};

// The levels of a variable's stored grids when the evaluation began: a
// recomputed destination read by its own expression still holds its old
// layout at the steps not yet recomputed.
struct var_levels {
  int nl = 0, low = 0;
};

// Elements evaluated together: every step runs over one block before the
// next block starts, so the operands stay in the cache.
constexpr int64_t BLOCK = 1024;

// The stack depth the program reaches, or -1 when a step would take more
// operands than the stack holds or the program does not end with one grid.
// Step codes, variables and function codes are checked too; a bad one writes
// its message.
int program_depth(const talvor_context* ctx, const expr_program& prog, char* message) {
  int depth = 0, deepest = 0;
  for (int s = 0; s < prog.NumSteps && s < EXPR_MAX_STEPS; s++) {
    switch (prog.Op[s]) {
      case EXPR_LOAD_VAR:
        if (prog.Arg[s] < 0 || prog.Arg[s] >= ctx->NumVars || prog.Arg[s] >= MAXVARS) {
          set_message(message, "Error:  illegal program step");
          return -1;
        }
        depth++;
        break;
      case EXPR_LOAD_CONST: depth++; break;
      case EXPR_NEGATE:
        if (depth < 1) return -1;
        break;
      case EXPR_ADD:
      case EXPR_SUBTRACT:
      case EXPR_MULTIPLY:
      case EXPR_DIVIDE:
      case EXPR_POWER:
        if (depth < 2) return -1;
        depth--;
        break;
      case EXPR_CALL:
        if (prog.Arg[s] < 0 || prog.Arg[s] > 9) {
          set_message(message, "Error:  illegal program step");
          return -1;
        }
        if (depth < numargs[prog.Arg[s]]) return -1;
        depth -= numargs[prog.Arg[s]] - 1;
        break;
      default:
        set_message(message, "Error:  illegal program step");
        return -1;
    }
    deepest = std::max(deepest, depth);
  }
  return depth == 1 ? deepest : -1;
}

// Memory of one time step's evaluation, from the pool and given back when
// the step ends.
class step_memory {
 public:
  explicit step_memory(talvor_context* ctx) : ctx_(ctx) {}
  ~step_memory() {
    for (int i = 0; i < count_; i++) deallocate(ctx_, blocks_[i], bytes_[i]);
  }
  step_memory(const step_memory&) = delete;
  step_memory& operator=(const step_memory&) = delete;
  float* get(int64_t floats) {
    if (count_ >= MAX) return nullptr;
    float* p = static_cast<float*>(allocate(ctx_, floats * 4));
    if (p) blocks_[count_] = p, bytes_[count_++] = floats * 4;
    return p;
  }

 private:
  static constexpr int MAX = MAXVARS + 1;
  talvor_context* ctx_;
  float* blocks_[MAX] = {};
  int64_t bytes_[MAX] = {};
  int count_ = 0;
};

// The block loop for each vector width: four lanes everywhere, eight where
// the processor has AVX2 (which gives every lane the same bits).
#define EXPRESSION_LANES_WIDE 0
namespace lanes4 {
constexpr int W = 4;
#include "engine/expression_lanes.inc"
}  // namespace lanes4
#undef EXPRESSION_LANES_WIDE
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx2")
#define EXPRESSION_LANES_WIDE 1
namespace lanes8 {
constexpr int W = 8;
#include "engine/expression_lanes.inc"
}  // namespace lanes8
#undef EXPRESSION_LANES_WIDE
#pragma GCC pop_options
const bool wide = __builtin_cpu_supports("avx2");
#else
namespace lanes8 = lanes4;
const bool wide = false;
#endif

template <typename Blocks>
void run_blocks(const expr_program& prog, Blocks blocks, float* scratch, int64_t n,
                float* result) {
  const blocks_ref ref{[](void* state, int64_t start, int64_t len, const float** values) {
                         (*static_cast<Blocks*>(state))(start, len, values);
                       },
                       &blocks};
  (wide ? lanes8::run_blocks : lanes4::run_blocks)(prog, ref, scratch, n, result);
}

// Where variable v's values of step t lie, from common level low on: the
// first level of its stored grid to take (k0), or -1 when the grid does not
// reach those levels.
int first_level(const var_levels& lv, int low, int nl) {
  const int k0 = low - lv.low;
  return k0 < 0 || k0 + nl > lv.nl ? -1 : k0;
}

// Runs the program over step t into result (n floats, nl levels), with each
// level's smallest and largest value for its encoding. 0, or -1 with the
// message written (empty for a program that does not end with one grid).
//
// The program runs level by level, block by block: each variable's block is
// decoded where the program reads it and stays in the processor's cache
// while the steps run, so a variable read twice is decoded once and no
// decoded grid is ever written out. That holds every variable's codes in
// the grid cache at once; when the grid cache cannot hold them together,
// each variable is decoded whole, one after the other, and the program runs
// over the whole grids.
int run_program(talvor_context* ctx, const expr_program& prog, int t, const var_levels* lv,
                int low, int nl, int64_t n, float* result, float* level_min, float* level_max,
                char* message) {
  const int deepest = program_depth(ctx, prog, message);
  if (deepest < 0) return -1;
  step_memory mem(ctx);
  float* scratch = mem.get(int64_t{deepest} * BLOCK);
  if (!scratch) {
    set_message(message, "Error:  out of memory");
    return -1;
  }
  const int64_t plane = int64_t{ctx->Nr} * ctx->Nc;
  auto cant_read = [&](int v) {
    set_message(message, "Error:  couldn't get a grid of %s", ctx->VarName[v]);
    return -1;
  };
  auto no_memory = [&] {
    set_message(message, "Error:  out of memory");
    return -1;
  };
  for (int i = 0; i < prog.NumUsedVars; i++)
    if (first_level(lv[prog.UsedVar[i]], low, nl) < 0) return cant_read(prog.UsedVar[i]);
  {
    std::unique_ptr<compressed_grid> held[MAXVARS];
    int failed = 0;
    const int got = hold_grids(ctx, t, prog.UsedVar, prog.NumUsedVars, held, &failed);
    if (got < 0) return cant_read(prog.UsedVar[failed]);
    if (got > 0) {
      // A block of each variable, decoded where the program reads it.
      float* decoded = mem.get(int64_t{prog.NumUsedVars} * BLOCK);
      if (!decoded) return no_memory();
      const int mode = ctx->CompressMode;
      for (int k = 0; k < nl; k++) {
        auto blocks = [&](int64_t start, int64_t len, const float** values) {
          for (int i = 0; i < prog.NumUsedVars; i++) {
            const int v = prog.UsedVar[i], kv = first_level(lv[v], low, nl) + k;
            const compressed_grid& g = *held[i];
            float* out = decoded + i * BLOCK;
            // A part of a level decodes as a level of its own: the level's
            // scale, bias and near-zero rule apply to every value alike.
            tlgDecompressGrid(1, static_cast<int>(len), 1, mode,
                              static_cast<const uint8_t*>(g.data()) + (kv * plane + start) * mode,
                              g.ga() + kv, g.gb() + kv, out);
            values[v] = out;
          }
        };
        run_blocks(prog, blocks, scratch, plane, result + k * plane);
        // The level is still in the cache: scan it for the encoding now.
        tlgScanValues(result + k * plane, plane, &level_min[k], &level_max[k]);
      }
      return 0;
    }
  }
  // One variable at a time, each decoded whole.
  const float* whole[MAXVARS] = {};
  for (int i = 0; i < prog.NumUsedVars; i++) {
    const int v = prog.UsedVar[i], k0 = first_level(lv[v], low, nl);
    float* buf = mem.get(n);
    if (!buf) return no_memory();
    compressed_grid g(ctx, t, v);
    if (!g) return cant_read(v);
    tlgDecompressGrid(ctx->Nr, ctx->Nc, nl, ctx->CompressMode,
                      static_cast<const uint8_t*>(g.data()) +
                          int64_t{k0} * plane * ctx->CompressMode,
                      g.ga() + k0, g.gb() + k0, buf);
    whole[v] = buf;
  }
  auto blocks = [&](int64_t start, int64_t, const float** values) {
    for (int i = 0; i < prog.NumUsedVars; i++) {
      const int v = prog.UsedVar[i];
      values[v] = whole[v] + start;
    }
  };
  run_blocks(prog, blocks, scratch, n, result);
  for (int k = 0; k < nl; k++)
    tlgScanValues(result + k * plane, plane, &level_min[k], &level_max[k]);
  return 0;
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
    float* result = static_cast<float*>(allocate(ctx, n * 4));
    if (!result) {
      set_message(message, "Error:  out of memory");
      return fail();
    }
    float level_min[MAXLEVELS], level_max[MAXLEVELS];
    if (run_program(ctx, prog, t, lv, low, nl, n, result, level_min, level_max, message) < 0) {
      deallocate(ctx, result, n * 4);
      return fail();
    }
    if (!installed_any) {
      min_max_init(ctx, dest);
      installed_any = true;
    }
    const int ok = install_new_grid(ctx, t, dest, result, nl, low, level_min, level_max);
    deallocate(ctx, result, n * 4);
    if (!ok) {
      set_message(message, "Error:  out of memory");
      return fail();
    }
  }
  return dest;
}

}  // namespace talvor::engine
