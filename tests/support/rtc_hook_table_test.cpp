// A table of replaceable functions: the built-in table until one is
// installed; an installed table's null entries keep the built-in functions,
// entry by entry, whatever their types; a null install goes back to the
// built-in table, and the built-in table itself never changes.
#include <gtest/gtest.h>

#include "support/rtc_hook_table.h"

namespace {

int BuiltInA() { return 1; }
long BuiltInB(long x) { return x + 10; }
const char *BuiltInC() { return "built-in"; }
int GivenA() { return 2; }
long GivenB(long x) { return x + 20; }
const char *GivenC() { return "given"; }

struct Table {
    int (*a)();
    long (*b)(long);
    const char *(*c)();
};

constexpr Table kBuiltIn = {&BuiltInA, &BuiltInB, &BuiltInC};

TEST(HookTable, NullEntriesKeepTheBuiltInFunctionsAndANullInstallRestoresTheTable)
{
    rtc_service::HookTable<Table> table(kBuiltIn);
    EXPECT_EQ(table.Get(), table.BuiltIn());

    const struct {
        const char *what;
        Table given;
        int a;
        long b;
        const char *c;
    } cases[] = {
        {"every entry given", {&GivenA, &GivenB, &GivenC}, 2, 25, "given"},
        {"none given", {nullptr, nullptr, nullptr}, 1, 15, "built-in"},
        {"first and last given", {&GivenA, nullptr, &GivenC}, 2, 15, "given"},
        {"middle given", {nullptr, &GivenB, nullptr}, 1, 25, "built-in"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        table.Install(&c.given);
        const Table *in = table.Get();
        EXPECT_NE(in, table.BuiltIn());
        EXPECT_EQ(in->a(), c.a);
        EXPECT_EQ(in->b(5), c.b);
        EXPECT_STREQ(in->c(), c.c);
        // The built-in table is untouched by an install.
        EXPECT_EQ(table.BuiltIn()->a, &BuiltInA);
        EXPECT_EQ(table.BuiltIn()->b, &BuiltInB);
        EXPECT_EQ(table.BuiltIn()->c, &BuiltInC);
    }

    table.Install(nullptr);
    EXPECT_EQ(table.Get(), table.BuiltIn());
    EXPECT_EQ(table.Get()->a(), 1);
}

TEST(HookTable, AnInstallIsACopyOfTheGivenTable)
{
    rtc_service::HookTable<Table> table(kBuiltIn);
    Table given = {&GivenA, nullptr, nullptr};
    table.Install(&given);
    given.a = nullptr;
    given.b = &GivenB;
    EXPECT_EQ(table.Get()->a(), 2);
    EXPECT_EQ(table.Get()->b(0), 10);
}

}  // namespace
