// Formula evaluator: infix text to postfix text, then a stack evaluation.
#include "core/formula_evaluator.h"

#include <cctype>
#include <cstring>
#include <new>

#include "core/message_catalogue.h"
#include "core/run_context.h"
#include "core/text_utils.h"

namespace {

// Stores the catalogue text of `key` with a line feed; returns false.
bool fail(RunContext* ctx, const char* key) {
    // The last argument 1 asks sqgetmsg for a line feed at the end of the text.
    set_error(ctx, sqgetmsg(ctx, key, 1));
    return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A '-' token is a number when it reads as a non-zero value, or as a
// negative zero: only '0' and '.' up to the next blank, at least one of
// them and at most one '.'.
bool minus_starts_number(const char* p) {
    // A non-zero value settles it at once. The scan below exists for the zeros, where the value
    // alone cannot tell "-0" from a bare '-'.
    if (c_atof(p) != 0.0) return true;
    int chars = 0, dots = 0;
    for (const char* q = p + 1; *q && *q != ' '; ++q) {
        if (*q == '.')
            ++dots;
        else if (*q != '0')
            return false;
        ++chars;
    }
    // "-0.0" counts three characters and one dot and is a number. The operator '-' followed by a
    // blank counts no character and stays an operator.
    return chars >= 1 && dots <= 1;
}

}  // namespace

// '(' ranks below the arithmetic operators, so the popping loop in convertInfixToPostfix stops at
// an open parenthesis without a test of its own.
int precedence(char op) {
    switch (op) {
        case '*':
        case '/': return 3;
        case '+':
        case '-': return 2;
        case '(': return 1;
        default: return -1;
    }
}

// The test of c comes first because strchr also finds the terminating NUL, which would make the
// end of the text an operator.
bool isOperator(char c) { return c && std::strchr("()*+-/", c) != nullptr; }

double useOperator(RunContext*, char op, double a, double b) {
    switch (op) {
        case '+': return a + b;
        case '-': return a - b;
        case '*': return a * b;
        case '/': return a / b;
        default: return -1.0;
    }
}

PostfixStack* createPostfixStack() { return new (std::nothrow) PostfixStack; }

int initPostfixStack(PostfixStack* stack) {
    if (!stack) return 0;
    stack->top = -1;
    return 1;
}

int destroyPostfixStack(PostfixStack* stack) {
    if (!stack) return 0;
    delete stack;
    return 1;
}

bool isEmptyPostfixStack(const PostfixStack* stack) { return !stack || stack->top < 0; }

// `top` is an index, so the stack is full at 99 with 100 entries held.
bool isFullPostfixStack(const PostfixStack* stack) { return stack && stack->top >= kPostfixStackSize - 1; }

int pushPostfixStack(PostfixStack* stack, const PostfixEntry& entry) {
    if (!stack || isFullPostfixStack(stack)) return 0;
    stack->entries[++stack->top] = entry;
    return 1;
}

PostfixEntry popPostfixStack(RunContext* ctx, PostfixStack* stack) {
    if (!stack) {
        fail(ctx, "SQ1326");
        return {};
    }
    // isEmptyPostfixStack is also true for a null stack, so the null test has to come first for
    // SQ1326 to be reported.
    if (isEmptyPostfixStack(stack)) {
        fail(ctx, "SQ1327");
        return {};
    }
    // Only the index moves; the old entry stays in the array until the next push overwrites it.
    return stack->entries[stack->top--];
}

PostfixEntry getPostfixStackTop(RunContext* ctx, PostfixStack* stack) {
    if (!stack) {
        fail(ctx, "SQ1326");
        return {};
    }
    if (isEmptyPostfixStack(stack)) {
        fail(ctx, "SQ1328");
        return {};
    }
    return stack->entries[stack->top];
}

bool convertInfixToPostfix(RunContext* ctx, const char* formula, std::string& out) {
    out.clear();
    if (!formula) return true;
    PostfixStack stack;
    int left = 0, right = 0;
    bool operand_expected = true;
    size_t pos = 0;  // characters consumed, blanks included
    char prev = 0;
    // `prev` is the last character that was not blank, so "1 + 2" and "1+2" are judged alike.
    auto prev_ends_operand = [&] { return is_digit(prev) || prev == ')'; };
    const char* p = formula;
    while (*p) {
        char c = *p;
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++p;
            ++pos;
            continue;
        }
        // A '-' is a sign only where an operand is due: in "2*-3" it starts the token "-3", while
        // in "2-3" the 2 has cleared operand_expected and it is an operator.
        if (is_digit(c) || c == '.' || (c == '-' && operand_expected)) {
            const char* start = p++;
            while (is_digit(*p) || *p == '.') ++p;
            out.append(start, p);
            out += ' ';
            operand_expected = false;
            // A signed token counts as an operand by way of the '0'; an unsigned one is judged by
            // its last character.
            prev = c == '-' ? '0' : p[-1];
            pos += static_cast<size_t>(p - start);
            continue;
        }
        if (!isOperator(c)) return fail(ctx, "SQ1329");
        if (pos == 0 && c != '(') return fail(ctx, "SQ1330");
        PostfixEntry entry;
        entry.kind = 0;
        entry.op = c;
        if (c == '(') {
            if (!pushPostfixStack(&stack, entry)) return fail(ctx, "SQ1331");
            ++left;
            operand_expected = true;
        } else if (c == ')') {
            if (pos != 0 && !prev_ends_operand()) return fail(ctx, "SQ1332");
            // Counting while scanning catches a ')' that comes before its '(', which equal totals
            // at the end would miss.
            if (++right > left) return fail(ctx, "SQ1333");
            bool first = true;
            for (;;) {
                PostfixEntry top = popPostfixStack(ctx, &stack);
                // popPostfixStack has already stored the error text, so none is added here.
                if (top.kind < 0) return false;
                if (top.kind == 1) return fail(ctx, first ? "SQ1334" : "SQ1335");
                first = false;
                if (top.op == '(') break;
                out += top.op;
                out += ' ';
            }
        } else {
            if (pos != 0 && !prev_ends_operand()) return fail(ctx, "SQ1336");
            while (!isEmptyPostfixStack(&stack)) {
                PostfixEntry top = getPostfixStackTop(ctx, &stack);
                if (top.kind < 0) return false;
                // Operators of equal rank are popped too, which makes them group from the left:
                // "8-3-2" becomes "8 3 - 2 - " and gives 3, not 7.
                if (top.kind == 0 && precedence(top.op) < precedence(c)) break;
                top = popPostfixStack(ctx, &stack);
                if (top.kind == 1) return fail(ctx, "SQ1337");
                out += top.op;
                out += ' ';
            }
            if (!pushPostfixStack(&stack, entry)) return fail(ctx, "SQ1338");
            operand_expected = true;
        }
        prev = c;
        ++p;
        ++pos;
    }
    // An unclosed '(' is also written out here, but the count below then rejects the whole
    // conversion.
    while (!isEmptyPostfixStack(&stack)) {
        PostfixEntry top = popPostfixStack(ctx, &stack);
        if (top.kind == 1) return fail(ctx, "SQ1339");
        out += top.op;
        out += ' ';
    }
    if (left > right) return fail(ctx, "SQ1340");
    return true;
}

int evaluatePostfix(RunContext* ctx, const char* postfix, double* result) {
    // The comma discards the false of fail() and returns 0 as the int result.
    if (!postfix) return fail(ctx, "SQ1341"), 0;
    PostfixStack stack;
    bool number_may_start = true;
    const char* p = postfix;
    while (*p) {
        char c = *p;
        if (c == ' ') {
            number_may_start = true;
            ++p;
            continue;
        }
        // A '-' starts a number only at the start or after a blank, and only when
        // minus_starts_number agrees; otherwise it falls through to the operator branch.
        if (is_digit(c) || (c == '-' && number_may_start && minus_starts_number(p))) {
            char* end = nullptr;
            PostfixEntry e;
            e.kind = 1;
            e.number = c_strtod(p, &end);
            if (end == p) end = const_cast<char*>(p) + 1;  // a lone sign cannot stall the pass
            if (!pushPostfixStack(&stack, e)) return fail(ctx, "SQ1343"), 0;
            number_may_start = false;
            p = end;
            continue;
        }
        if (isOperator(c)) {
            // The right operand was pushed last and comes off first: "8 2 / " gives second = 2,
            // first = 8 and the result 4.
            PostfixEntry second = popPostfixStack(ctx, &stack);
            if (second.kind < 0) return 0;
            if (second.kind != 1) return fail(ctx, "SQ1345"), 0;
            PostfixEntry first = popPostfixStack(ctx, &stack);
            if (first.kind < 0) return 0;
            if (first.kind != 1) return fail(ctx, "SQ1346"), 0;
            // Returned without an error text, so a caller can tell it from a malformed formula.
            // The comparison also holds for -0.0.
            if (c == '/' && second.number == 0.0) return 2;
            PostfixEntry e;
            e.kind = 1;
            e.number = useOperator(ctx, c, first.number, second.number);
            if (!pushPostfixStack(&stack, e)) return fail(ctx, "SQ1348"), 0;
            ++p;
            continue;
        }
        return fail(ctx, "SQ1344"), 0;
    }
    PostfixEntry last = popPostfixStack(ctx, &stack);
    if (last.kind < 0) return 0;
    if (last.kind != 1) return fail(ctx, "SQ1349"), 0;
    // "1 2 " ends with 2 popped and 1 left over, so a missing operator is reported here.
    if (!isEmptyPostfixStack(&stack)) return fail(ctx, "SQ1350"), 0;
    *result = last.number;
    return 1;
}

int evaluateExpression(RunContext* ctx, const char* formula, double* result) {
    std::string postfix;
    if (!convertInfixToPostfix(ctx, formula, postfix)) return 0;
    // A null or blank formula converts to an empty text and returns 0 here with no error stored.
    if (postfix.empty() || !(is_digit(postfix[0]) || postfix[0] == '-')) return 0;
    double value = 0.0;
    // The result goes to a local first, so *result keeps its old value unless the evaluation
    // returns 1.
    int rc = evaluatePostfix(ctx, postfix.c_str(), &value);
    if (rc == 1) *result = value;
    return rc;
}
