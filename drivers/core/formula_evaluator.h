// Evaluator of the arithmetic texts that report and crosstab formulas become
// once the current row's numbers are put in: decimal numbers, + - * /,
// parentheses and a sign before a number.
//
// Every failure stores a catalogue text (with a line feed) as the pending
// error and sets the error flag; a division by zero is a result of its own.
#pragma once

#include <string>

struct RunContext;

constexpr int kPostfixStackSize = 100;

struct PostfixEntry {
    int kind = -1;  // 0 operator, 1 number, -1 none (a failed pop)
    char op = 0;
    double number = 0.0;
};

struct PostfixStack {
    int top = -1;  // -1 empty, 99 full
    PostfixEntry entries[kPostfixStackSize];
};

// 1 and the value in *result; 2 on a division by zero (nothing stored);
// 0 on any other failure (nothing stored; mostly with the error set).
int evaluateExpression(RunContext* ctx, const char* formula, double* result);

// Infix to postfix: each token followed by one blank, e.g. "(1+2)*-3" gives
// "1 2 + -3 * ". On failure returns false with the error set.
bool convertInfixToPostfix(RunContext* ctx, const char* formula, std::string& postfix);

// 1 with the value stored; 2 on division by zero; 0 with the error set.
int evaluatePostfix(RunContext* ctx, const char* postfix, double* result);

// a + b, a - b, a * b, a / b; -1.0 for any other operator.
double useOperator(RunContext* ctx, char op, double a, double b);

int precedence(char op);
bool isOperator(char c);

PostfixStack* createPostfixStack();
int initPostfixStack(PostfixStack* stack);
int destroyPostfixStack(PostfixStack* stack);
bool isEmptyPostfixStack(const PostfixStack* stack);
bool isFullPostfixStack(const PostfixStack* stack);
// 1, or 0 when full or there is no stack.
int pushPostfixStack(PostfixStack* stack, const PostfixEntry& entry);
// The top entry, removed; kind -1 with SQ1326 (no stack) or SQ1327 (empty).
PostfixEntry popPostfixStack(RunContext* ctx, PostfixStack* stack);
// The top entry, kept; kind -1 with SQ1326 or SQ1328 (empty).
PostfixEntry getPostfixStackTop(RunContext* ctx, PostfixStack* stack);
