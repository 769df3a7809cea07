/*
 * Checks how StrictJsonRecord parses JSON and hands out typed fields. Parsing only settles the
 * outer shape, so a field of the wrong type goes unnoticed until a getter reads it, and that read
 * turns isIntact() false. The cases therefore run in a fixed order: parse, read, then ask
 * isIntact(). Nested records and the records of one list share that verdict with the record or
 * list they came from.
 */
#include "Services/StrictJsonRecord.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using korvane::StrictJsonRecord;

TEST(StrictJsonRecord, ReadsPresentFieldsAndTreatsNullAsAbsent) {
    // The value of "big" is 2^53 + 1, which a double would round to 9007199254740992, so the exact
    // match below fails if integers pass through a double.
    const auto record = StrictJsonRecord::parse(
        R"({"text":"hi","flag":true,"ratio":0.5,"count":5.0,"big":9007199254740993,"list":[1],"nested":{"n":-2},"gone":null,"extra":"ignored"})");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->string("text"), QString("hi"));
    EXPECT_EQ(record->boolean("flag"), true);
    EXPECT_EQ(record->number("ratio"), 0.5);
    // A number written with a decimal point still reads as an integer when its fraction is zero:
    // 5.0 gives 5, while 5.5 in the next test spoils the record.
    EXPECT_EQ(record->integer("count"), 5);
    // Integers beyond a double's precision are read exactly.
    EXPECT_EQ(record->integer("big"), 9007199254740993LL);
    EXPECT_EQ(record->array("list")->size(), 1);
    EXPECT_EQ(record->record("nested")->integer("n"), -2);
    EXPECT_FALSE(record->string("gone"));
    EXPECT_FALSE(record->boolean("missing"));
    // Asked last, so it covers the reads above: neither the null nor the missing field counts as a
    // wrong type.
    EXPECT_TRUE(record->isIntact());
}

TEST(StrictJsonRecord, AValueOfTheWrongTypeSpoilsTheWholeRecord) {
    // One document and the single read that must spoil it. The lambdas drop the getter's result
    // because only its effect on isIntact() is tested.
    struct Row {
        const char *json;
        std::function<void(const StrictJsonRecord &)> read;
    };
    const std::vector<Row> rows = {
        {R"({"v":"true"})", [](const StrictJsonRecord &r) { r.boolean("v"); }},
        {R"({"v":1})", [](const StrictJsonRecord &r) { r.string("v"); }},
        {R"({"v":"1"})", [](const StrictJsonRecord &r) { r.number("v"); }},
        {R"({"v":5.5})", [](const StrictJsonRecord &r) { r.integer("v"); }},
        {R"({"v":1e30})", [](const StrictJsonRecord &r) { r.integer("v"); }},
        {R"({"v":{}})", [](const StrictJsonRecord &r) { r.array("v"); }},
        {R"({"v":[]})", [](const StrictJsonRecord &r) { r.record("v"); }},
        // A nested record spoils its parent.
        {R"({"v":{"w":"x"}})", [](const StrictJsonRecord &r) { r.record("v")->integer("w"); }},
        // Typed lists: one wrong entry, null included, spoils the record.
        {R"({"v":["a",1]})", [](const StrictJsonRecord &r) { r.strings("v"); }},
        {R"({"v":["a",null]})", [](const StrictJsonRecord &r) { r.strings("v"); }},
        {R"({"v":"a"})", [](const StrictJsonRecord &r) { r.strings("v"); }},
        {R"({"v":[{},null]})", [](const StrictJsonRecord &r) { r.records("v"); }},
        {R"({"v":[{},"x"]})", [](const StrictJsonRecord &r) { r.records("v"); }},
        {R"({"v":[{"w":1},{"w":"x"}]})", [](const StrictJsonRecord &r) { r.records("v")->last().integer("w"); }},
        // A required field may be neither absent nor null.
        {R"({"v":null})", [](const StrictJsonRecord &r) { r.requiredString("v"); }},
        {R"({})", [](const StrictJsonRecord &r) { r.requiredString("v"); }},
    };
    // Each document must parse first, which proves that the read, not the parse, brings the
    // failure.
    for (const Row &row : rows) {
        const auto record = StrictJsonRecord::parse(row.json);
        ASSERT_TRUE(record) << row.json;
        row.read(*record);
        EXPECT_FALSE(record->isIntact()) << row.json;
    }
}

TEST(StrictJsonRecord, OnlyAnObjectAtTheTopParses) {
    // Covers other top-level types, truncated and empty input, and a second value after the first;
    // surrounding whitespace alone is accepted below.
    for (const char *text : {"[{}]", "\"text\"", "5", "{\"a\":", "", "{} {}"}) {
        EXPECT_FALSE(StrictJsonRecord::parse(text)) << text;
    }
    EXPECT_TRUE(StrictJsonRecord::parse(" {} \n"));
}

TEST(StrictJsonRecord, TypedListsAndTopLevelListsOfRecords) {
    const auto record = StrictJsonRecord::parse(R"({"names":["a",""],"items":[{"n":1},{"n":2}],"none":null})");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->strings("names"), QStringList({"a", ""}));
    EXPECT_EQ(record->records("items")->at(1).integer("n"), 2);
    EXPECT_FALSE(record->strings("none"));
    EXPECT_FALSE(record->records("missing"));
    // The field is present but holds a list, so the getter returns nothing and also spoils the
    // record.
    EXPECT_EQ(record->requiredString("names"), std::nullopt);
    EXPECT_FALSE(record->isIntact());

    // The records of a top-level list count as one: a wrong read in one
    // spoils them all.
    const auto list = StrictJsonRecord::parseList(R"([{"t":"a"},{"t":3}])");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ(list->at(0).requiredString("t"), QString("a"));
    // This has to come before the wrong read of the second record, since afterwards the first
    // reports false too.
    EXPECT_TRUE(list->at(0).isIntact());
    list->at(1).string("t");
    EXPECT_FALSE(list->at(0).isIntact());
    for (const char *text : {R"([{},null])", R"([{},[]])", R"({"t":"a"})", "[1]", "[", ""}) {
        EXPECT_FALSE(StrictJsonRecord::parseList(text)) << text;
    }
    // An empty list is a valid result of size 0, unlike the empty text refused above.
    EXPECT_EQ(StrictJsonRecord::parseList("[]")->size(), 0);
}
