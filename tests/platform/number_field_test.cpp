#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>

#include "platform/number_field.h"
#include "../support/bad_number_fields.h"

namespace {

TEST(NumberField, TakesOnlyAWholeFiniteDecimalNumber) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } const cases[] = {
        {"12.5", true, 12.5},   {" -0.25 ", true, -0.25}, {"+3", true, 3},      {"1e3", true, 1000},
        {"1.E-2", true, 0.01},  {".5", true, 0.5},        {"7.\r", true, 7},    {"\t-1e308", true, -1e308},
        {"1e-400", false, 0},   {"1 2", false, 0},        {"e5", false, 0},     {"-", false, 0},
        {"+", false, 0},        {"1e", false, 0},         {"1e+", false, 0},    {"１２", false, 0},
    };
    for (const Case& c : cases) {
        double v = -77;
        EXPECT_EQ(ParseNumberField(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -77) << c.text;
    }
    for (const std::string& bad : testsupport::BadNumberFields()) {
        double v = -77;
        EXPECT_FALSE(ParseNumberField(bad, &v)) << bad;
        EXPECT_EQ(v, -77) << bad;
    }
}

TEST(NumberField, WholeNumbersInTheirRange) {
    int32_t v = -7;
    EXPECT_TRUE(ParseIntegerField(" 12 ", 0, 100, &v));
    EXPECT_EQ(v, 12);
    EXPECT_TRUE(ParseIntegerField("+100", 0, 100, &v));
    EXPECT_EQ(v, 100);
    for (const char* bad : {"101", "-1", "1.0", "1e1", "2147483648", "12a", "0x1", "", "nan", "1O2", "--1", "+-1"}) {
        v = -7;
        EXPECT_FALSE(ParseIntegerField(bad, 0, 100, &v)) << bad;
        EXPECT_EQ(v, -7) << bad;
    }
    int64_t w = 0;
    EXPECT_TRUE(ParseIntegerField("-9000000000", INT64_MIN, INT64_MAX, &w));
    EXPECT_EQ(w, -9000000000LL);
    EXPECT_FALSE(ParseIntegerField("99999999999999999999", INT64_MIN, INT64_MAX, &w));
}

// Random fields from an alphabet of number pieces and letters, checked against the C
// library: a field is a number when it matches the decimal grammar and strtod reads all of
// it to a finite value that did not underflow to 0.
TEST(NumberField, RandomFieldsAgreeWithTheCLibrary) {
    std::setlocale(LC_NUMERIC, "C");
    const std::regex grammar(R"(^[ \t\r\n]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?[ \t\r\n]*$)");
    const std::string alphabet = "0123456789012345678901234.eE+- \tinfaOxX9";
    std::mt19937 random(59);
    const int32_t count = testsupport::RandomCaseCount(20000);
    int32_t numbers = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::string s;
        const int length = 1 + static_cast<int>(random() % 12);
        for (int k = 0; k < length; ++k) s += alphabet[random() % alphabet.size()];
        if (random() % 8 == 0) s = (random() % 2 ? "1e" : "-9.5e") + std::to_string(random() % 700);
        bool expected = std::regex_match(s, grammar);
        double oracle = 0;
        if (expected) {
            errno = 0;
            char* end = nullptr;
            oracle = std::strtod(s.c_str(), &end);
            // A range error with a subnormal result still gives the number written.
            expected = std::isfinite(oracle) && !(errno == ERANGE && oracle == 0);
        }
        double v = 0;
        ASSERT_EQ(ParseNumberField(s, &v), expected) << "[" << s << "]";
        if (expected) {
            ASSERT_EQ(v, oracle) << s;
            ++numbers;
        }
    }
    EXPECT_GT(numbers, count / 20);
    std::printf("number fields: %d random fields checked, %d numbers\n", count, numbers);
}

}  // namespace
