#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../support/masked.h"

namespace {

using testing::HasSubstr;
using testing::Not;

TEST(IGSecretText, BlocksOfEverySizeHaveTheSameResult) {
    const std::string given = lines(
        {"password='a", "b' x", "token: |", "  abc", "y", "-----BEGIN PRIVATE KEY-----", "abc", "",
         "z", "app --password \\", "  abc \\", "  x", "- name: DB_PASSWORD", "  value: abc"});
    const std::string whole = masked(given);
    EXPECT_THAT(whole, Not(HasSubstr("abc")));
    for (std::size_t block = 1; block < given.size(); ++block) {
        EXPECT_EQ(masked(given, block), whole) << block;
    }
}

TEST(IGSecretText, EveryByteOfAnOrdinaryLineIsKept) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    EXPECT_EQ(masked(all), all + "\n");
    EXPECT_EQ(masked(std::string("a\0password=b\0c\n", 15)),
              std::string("a\0password=", 11) + MASK + "\n");
}

constexpr std::size_t SMALL = 1024;  // the size of a part that is short enough for many tries

TEST(IGSecretText, ALineOfAnySizeIsKeptWhole) {
    for (const std::size_t size : {SMALL - 1, SMALL, SMALL + 1, 3 * SMALL}) {
        const std::string line = repeated("ordinary words, ", size).substr(0, size) + "\n";
        EXPECT_EQ(masked(line, SECRET_PART, SMALL), line);
        EXPECT_EQ(masked(line, 99, SMALL), line);
    }
    const std::string line(SECRET_PART + 1, ' ');
    EXPECT_TRUE(masked(line + "\n") == line + "\n");
}

TEST(IGSecretText, ASecretIsHiddenAlsoWhereAPartOfItsLineEndsInIt) {
    const std::vector<std::string> secrets = {
        "password=plantedQ7plantedQ7",
        "password = 'plantedQ7 plantedQ7'",
        "\"token\": \"plantedQ7 plantedQ7\",",
        "http://me:plantedQ7@host/",
        "curl -u me:plantedQ7",
        "the token is plantedQ7",
        "<password>plantedQ7</password>",
        "x AKIAplantedQ7plantedQ7plantedQ7",
    };
    for (const std::string& secret : secrets) {
        for (std::size_t from = SMALL - SMALL / 8; from <= SMALL; ++from) {
            const std::string before = repeated("long line ", SMALL).substr(0, from - 1) + " ";
            const std::string got = masked(before + secret + " the end\n", SECRET_PART, SMALL);
            EXPECT_THAT(got, Not(HasSubstr("planted"))) << from;
            EXPECT_TRUE(got.ends_with(" the end\n")) << secret << from;
            EXPECT_EQ(got.substr(0, from), before);
        }
    }
}

TEST(IGSecretText, AValueLongerThanAPartIsHiddenToItsOwnEnd) {
    const std::string value(3 * SMALL, 'v');
    for (const auto& [given, got] : std::vector<std::pair<std::string, std::string>>{
             {"x password=" + value + " y\n", "x password=" + MASK + " y\n"},
             {"x password=\"" + value + " w\" y\n", "x password=\"" + MASK + "\" y\n"},
             {"x password='" + value + " w' y\n", "x password='" + MASK + "' y\n"},
             {"password=" + value + " w\nz\n", "password=" + MASK + "\nz\n"},
             {"-----BEGIN PRIVATE KEY-----\n" + value + "\n-----END PRIVATE KEY-----\nz\n",
              MASK + "\nz\n"}}) {
        EXPECT_EQ(masked(given, SECRET_PART, SMALL), got);
    }
}

TEST(IGSecretText, AProgramIsKnownInTheNextPartOfItsLine) {
    const std::string between = repeated("-v x ", 2 * SMALL);
    EXPECT_EQ(masked("1 mysql " + between + "-p abc y\n", SECRET_PART, SMALL),
              "1 mysql " + between + "-p " + MASK + " y\n");
}

TEST(IGSecretText, NothingIsWrittenAfterAWriteThatFailed) {
    const auto text = std::make_unique<secret_text>();
    int calls = 0;
    text->to = &calls;
    text->write = [](void* to, const char* /*bytes*/, std::size_t /*size*/) {
        ++*static_cast<int*>(to);
        return false;
    };
    secretRoom(text.get())[0] = '\n';
    EXPECT_FALSE(secretTake(text.get(), 1));
    secretRoom(text.get())[0] = 'x';
    EXPECT_FALSE(secretTake(text.get(), 1));
    EXPECT_FALSE(secretEnd(text.get()));
    EXPECT_EQ(calls, 1);
}

}  // namespace
