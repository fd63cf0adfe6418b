// Computed variables: one line "name = expression" is parsed into a short
// postfix step program and evaluated element by element over whole grids for
// every time step of the context; each result becomes the new variable's grid
// for that step (see expression.cpp for the grammar and the evaluation).
#pragma once

#include "tlg/tlg.h"

struct talvor_context;

namespace talvor::engine {

inline constexpr int EXPR_MAX_STEPS = 100;   // step slots; a program holds at most 99
inline constexpr int EXPR_MAX_NAME = 100;    // name token: 99 characters and the terminator
inline constexpr int EXPR_MESSAGE_SIZE = 149;  // message buffer the callers provide
// Parentheses emit no steps, so the step limit does not bound how deeply they
// nest; this does (the parser recurses once per level).
inline constexpr int EXPR_MAX_DEPTH = 100;

// Step codes: the two-operand arithmetic steps keep their operator codes.
enum expr_step : int {
  EXPR_ADD = 0,
  EXPR_SUBTRACT = 1,
  EXPR_MULTIPLY = 2,
  EXPR_DIVIDE = 3,
  EXPR_POWER = 11,
  EXPR_LOAD_VAR = 21,
  EXPR_LOAD_CONST = 22,
  EXPR_NEGATE = 23,
  EXPR_CALL = 24,
};

// Operator codes of get_token: the position in "+-*/(),=", and 11 for "**".
enum expr_operator : int {
  OP_PLUS = 0,
  OP_MINUS = 1,
  OP_TIMES = 2,
  OP_DIVIDE = 3,
  OP_LEFT = 4,
  OP_RIGHT = 5,
  OP_COMMA = 6,
  OP_EQUALS = 7,
  OP_POWER = 11,
};

// Token kinds of get_token.
enum expr_token : int {
  TOKEN_END = 0,
  TOKEN_NUMBER = 1,
  TOKEN_OPERATOR = 2,
  TOKEN_NAME = 3,
  TOKEN_OTHER = 4,
};

// The step program; lives in the caller's frame.
struct expr_program {
  int NumSteps;
  int Op[EXPR_MAX_STEPS];
  int Arg[EXPR_MAX_STEPS];      // variable index, or function code
  float Value[EXPR_MAX_STEPS];  // constant
  int UsedVar[MAXVARS];         // distinct variables read, in order of first appearance
  int NumUsedVars;
  int Depth;                    // parenthesis nesting while parsing
};

// Index of the first variable whose name equals name exactly, or -1.
int find_variable(const talvor_context* ctx, const char* name);

// Reads one token at *cursor and moves past it; the token kind. name must
// hold EXPR_MAX_NAME bytes.
int get_token(const char** cursor, int* op, float* number, char* name);

// The grammar levels, lowest precedence first (sum, product, power,
// primary): append steps and return 0, or -1 with the message written.
int get_exp3(talvor_context* ctx, expr_program* prog, const char** cursor, char* message);
int get_exp2(talvor_context* ctx, expr_program* prog, const char** cursor, char* message);
int get_exp1(talvor_context* ctx, expr_program* prog, const char** cursor, char* message);
int get_exp0(talvor_context* ctx, expr_program* prog, const char** cursor, char* message);

// Parses the whole line and picks or creates the destination; 0, or -1 with
// the message written (nothing created or changed then).
int parse(talvor_context* ctx, expr_program* prog, const char* text, char* name, int* var,
          int* recompute, char* message);

// Parses and evaluates the line for every time step: the computed variable's
// index, or -1 with the message (empty when the evaluation itself went
// wrong). name receives the destination (EXPR_MAX_NAME bytes), message holds
// EXPR_MESSAGE_SIZE bytes, recompute is 1 when an existing expression
// variable was recomputed in place.
int compute_var(talvor_context* ctx, const char* text, char* name, char* message, int* recompute);

}  // namespace talvor::engine
