// Formula evaluator: precedence, signs, parentheses, errors and stack limits.
#include <gtest/gtest.h>

#include <string>

#include "core/formula_evaluator.h"
#include "core/run_context.h"

namespace {

// Left associativity shows in the values: 8-3-2 must give 3, where grouping from the right would
// give 7, and 8/4/2 must give 1 rather than 4. The cases 2*-3 and 5--2 cover a minus that follows
// an operator and so belongs to the number.
TEST(Formula, Values) {
    struct Case {
        const char* formula;
        double value;
    } cases[] = {
        {"1+2*3", 7},      {"(1+2)*3", 9},   {"8-3-2", 3},       {"8/4/2", 1},     {"-3*2", -6},
        {"2*-3", -6},      {"5--2", 7},      {"2*(-3)", -6},     {"0/5", 0},       {"-0.0+-0.0", 0},
        {" 1 + 2 ", 3},    {"1.5*2", 3},     {"((((2))))", 2},   {"2-(3-4)", 3},   {"-.5+1", 0.5},
        {"10/4", 2.5},
    };
    for (const auto& c : cases) {
        RunContext ctx;
        // No case expects -999, so a call that returns 1 without storing a result fails the value
        // check.
        double v = -999;
        EXPECT_EQ(evaluateExpression(&ctx, c.formula, &v), 1) << c.formula << ": " << ctx.error_text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.formula;
        EXPECT_EQ(ctx.error_flag, 0) << c.formula;
    }
}

// The code 2 keeps a zero divisor apart from success (1) and failure (0). The result variable
// keeps its 42 and the context stays free of an error, so the return code is the only signal a
// caller gets. In "5/-0.0" the divisor is negative zero, which compares equal to zero.
TEST(Formula, DivisionByZeroIsItsOwnResult) {
    for (const char* f : {"1/0", "1/(2-2)", "5/-0.0"}) {
        RunContext ctx;
        double v = 42;
        EXPECT_EQ(evaluateExpression(&ctx, f, &v), 2) << f;
        EXPECT_EQ(v, 42);
        EXPECT_EQ(ctx.error_flag, 0);
        EXPECT_EQ(ctx.error_text, "");
    }
}

// A failed evaluation returns 0 and leaves the caller's variable alone. The code depends on
// position: "*2" gives 1330, while " *2" gives 1336 because the operator is no longer the first
// character. "1+.5" fails although "-.5+1" evaluates above.
TEST(Formula, Errors) {
    struct Case {
        std::string formula;
        const char* key_text;  // "" for a failure without message
    } cases[] = {
        {"*2", "Error: VEXO-1330: Expression begins with misplaced operator; Invalid output\n"},
        {"2+*3", "Error: VEXO-1336: Misplaced operator before operator; Invalid output\n"},
        {" *2", "Error: VEXO-1336: Misplaced operator before operator; Invalid output\n"},
        {"(*2)", "Error: VEXO-1336: Misplaced operator before operator; Invalid output\n"},
        {"2+)", "Error: VEXO-1332: Misplaced operator before right parenthesis; Invalid output\n"},
        {"2)+(3", "Error: VEXO-1333: Missing left parentheses; Invalid output\n"},
        {"(2+3", "Error: VEXO-1340: Missing right parentheses; Invalid output\n"},
        {"2a", "Error: VEXO-1329: Unrecognized operator encountered; Invalid output\n"},
        {"1e3", "Error: VEXO-1329: Unrecognized operator encountered; Invalid output\n"},
        {"2 3", "Error: VEXO-1350: Extra postfix stack member encountered after result; Invalid output\n"},
        {"1.2.3+1", "Error: VEXO-1344: Unrecognized postfix operator encountered; Invalid output\n"},
        {"1+.5", "Error: VEXO-1344: Unrecognized postfix operator encountered; Invalid output\n"},
        {"2+", "Error: VEXO-1327: Cannot access top of empty postfix stack; Invalid output\n"},
        {".5*2", ""},
        {"", ""},
        {"   ", ""},
        {"(", "Error: VEXO-1340: Missing right parentheses; Invalid output\n"},
    };
    for (const auto& c : cases) {
        RunContext ctx;
        double v = 42;
        EXPECT_EQ(evaluateExpression(&ctx, c.formula.c_str(), &v), 0) << c.formula;
        EXPECT_EQ(v, 42) << c.formula;
        EXPECT_EQ(ctx.error_text, c.key_text) << c.formula;
        // For ".5*2" and for empty or blank input the flag stays 0 and the text empty, so callers
        // must look at the return value and not just at the context.
        EXPECT_EQ(ctx.error_flag, *c.key_text ? 1 : 0) << c.formula;
    }
}

TEST(Formula, PostfixText) {
    RunContext ctx;
    std::string out;
    ASSERT_TRUE(convertInfixToPostfix(&ctx, "(1+2)*-3", out));
    // Each token ends with a blank, the last one included, and the minus after * is folded into
    // the operand as "-3" instead of becoming an operator.
    EXPECT_EQ(out, "1 2 + -3 * ");
    // The string still holds the first result here, so the conversion has to replace its contents,
    // not append to them.
    ASSERT_TRUE(convertInfixToPostfix(&ctx, "1-2+3*4/5", out));
    EXPECT_EQ(out, "1 2 - 3 4 * 5 / + ");
    double v = 0;
    EXPECT_EQ(evaluatePostfix(&ctx, nullptr, &v), 0);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-1341: Null postfix expression encountered; Invalid output\n");
}

// Both stacks hold 100 entries; going past is reported, never a crash.
TEST(Formula, StackLimits) {
    {
        RunContext ctx;
        // One hundred open parentheses wait at once, which fills the stack to exactly its limit
        // and must still work.
        std::string f = std::string(100, '(') + "1" + std::string(100, ')');
        double v = 0;
        EXPECT_EQ(evaluateExpression(&ctx, f.c_str(), &v), 1) << ctx.error_text;
        EXPECT_EQ(v, 1);
    }
    {
        RunContext ctx;
        std::string f = std::string(101, '(') + "1" + std::string(101, ')');
        double v = 0;
        EXPECT_EQ(evaluateExpression(&ctx, f.c_str(), &v), 0);
        // Nesting that is too deep gives 1331, whereas too many waiting operands give 1343 in the
        // next block.
        EXPECT_EQ(ctx.error_text, "Error: VEXO-1331: Postfix stack push failed; Invalid output\n");
    }
    {
        // 100 operands waiting for their operators fit; 101 do not
        RunContext ctx;
        std::string postfix;
        for (int i = 0; i < 100; ++i) postfix += "1 ";
        // With the operands all in front, the depth peaks at 100 before the first plus. Each plus
        // then turns two entries into one, so 99 of them leave the single result 100.
        for (int i = 0; i < 99; ++i) postfix += "+ ";
        double v = 0;
        EXPECT_EQ(evaluatePostfix(&ctx, postfix.c_str(), &v), 1) << ctx.error_text;
        EXPECT_EQ(v, 100);
        // One more operand in front and one more plus at the end keep the expression balanced, so
        // the depth of 101 is the only thing wrong with it.
        postfix = "1 " + postfix + "+ ";
        EXPECT_EQ(evaluatePostfix(&ctx, postfix.c_str(), &v), 0);
        EXPECT_EQ(ctx.error_text, "Error: VEXO-1343: Postfix operand stack push failed; Invalid output\n");
    }
    {
        // a long right-nested formula converts and evaluates without a length limit
        RunContext ctx;
        std::string f = "1";
        // This makes 801 characters with 400 operators, four times the stack size. It fits because
        // an operator of equal precedence is written out before the next one waits, as the "1 2 -
        // " at the start of the longer postfix text above shows.
        for (int i = 0; i < 400; ++i) f += "+1";
        double v = 0;
        EXPECT_EQ(evaluateExpression(&ctx, f.c_str(), &v), 1);
        EXPECT_EQ(v, 401);
    }
}

TEST(Formula, StackOperations) {
    RunContext ctx;
    PostfixStack* s = createPostfixStack();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(isEmptyPostfixStack(s));
    // Top and pop hand back an entry, not a status, so a kind of -1 is how they say that there was
    // none.
    EXPECT_EQ(getPostfixStackTop(&ctx, s).kind, -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-1328: Cannot access top of empty postfix stack; Invalid output\n");
    PostfixEntry e;
    e.kind = 1;
    for (int i = 0; i < kPostfixStackSize; ++i) {
        // The numbers run from 0 to 99, so the pop after the loop must return 99, the last one in.
        // That check also ties kPostfixStackSize to 100.
        e.number = i;
        EXPECT_EQ(pushPostfixStack(s, e), 1);
    }
    EXPECT_TRUE(isFullPostfixStack(s));
    EXPECT_EQ(pushPostfixStack(s, e), 0);
    EXPECT_EQ(popPostfixStack(&ctx, s).number, 99);
    // The stack still holds 99 entries at this point, so this checks that initializing empties a
    // used stack as well.
    EXPECT_EQ(initPostfixStack(s), 1);
    EXPECT_TRUE(isEmptyPostfixStack(s));
    EXPECT_EQ(popPostfixStack(&ctx, nullptr).kind, -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-1326: Cannot access null postfix stack; Invalid output\n");
    EXPECT_EQ(pushPostfixStack(nullptr, e), 0);
    EXPECT_EQ(destroyPostfixStack(s), 1);
    EXPECT_EQ(destroyPostfixStack(nullptr), 0);
    EXPECT_EQ(useOperator(&ctx, '%', 1, 2), -1.0);
}

}  // namespace
