#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

#include "../../support/masked.h"

namespace {

using testing::HasSubstr;
using testing::Not;

TEST(IGSecretKey, APrivateKeyEndsAtItsEndLine) {
    EXPECT_EQ(masked(lines({"a", "-----BEGIN RSA PRIVATE KEY-----", KEY_LINE,
                            "ab==", "-----END RSA PRIVATE KEY-----", "abc"})),
              lines({"a", MASK, "abc"}));
}

TEST(IGSecretKey, APrivateKeyEndsAtTheFirstLineThatIsNeitherBase64NorAHeader) {
    EXPECT_EQ(
        masked(lines({"-----BEGIN RSA PRIVATE KEY-----", "Proc-Type: 4,ENCRYPTED",
                      "DEK-Info: AES-128-CBC,00", "", KEY_LINE, "ab==", "what follows", "b"})),
        lines({MASK, "what follows", "b"}));
    EXPECT_EQ(masked(lines({"-----BEGIN PRIVATE KEY-----", KEY_LINE, "", "", "", "text"})),
              lines({MASK, "", "", "", "text"}));
    EXPECT_EQ(masked(lines({"-----BEGIN PRIVATE KEY-----", KEY_LINE, ""})), lines({MASK, ""}));
    EXPECT_EQ(masked(lines({"-----BEGIN PRIVATE KEY-----", "", "", KEY_LINE, "x y"})),
              lines({MASK, "x y"}));
    EXPECT_EQ(masked(lines({"-----BEGIN PRIVATE KEY-----", "", "", "", KEY_LINE})),
              lines({MASK, "", "", "", KEY_LINE}));
}

TEST(IGSecretKey, ALineThatMentionsAPrivateKeyHidesOnlyTheKeyInIt) {
    const std::string mention = "x saw -----BEGIN RSA PRIVATE KEY-----";
    const std::string kept = "x saw " + MASK;
    EXPECT_EQ(masked(lines({mention + " in y", "done", "Version: 1", "", "-- password=abc x"})),
              lines({kept + " in y", "done", "Version: 1", "", "-- password=" + MASK + " x"}));
    EXPECT_EQ(masked(lines({mention, KEY_LINE, "ab==", "x and so on"})),
              lines({kept, "x and so on"}));
    EXPECT_EQ(masked(lines({mention + " " + KEY_LINE + " " + KEY_LINE + " x"})),
              lines({kept + " x"}));
}

TEST(IGSecretKey, APrivateKeyIsFoundInsideOfTheMarksThatProgramsPutAroundItsLines) {
    const std::vector<std::pair<std::string, std::string>> around = {
        {"", ""},          {"  ", ""},     {"> ", ""},    {"# ", ""},
        {"\"", "\\n\" +"}, {"'", "'#10+"}, {"", "\\n\\"}, {"Nov 21 12:00:00 h app[1]: ", ""},
        {"\t\"", "\","},   {"", "\r"},
    };
    for (const auto& [before, behind] : around) {
        const auto line = [&](const std::string& text) { return before + text + behind; };
        const std::string got =
            masked(lines({line("-----BEGIN EC PRIVATE KEY-----"), line(KEY_LINE),
                          line("plantedQ=="), line("-----END EC PRIVATE KEY-----"), "seen"}));
        EXPECT_THAT(got, Not(HasSubstr("aB3"))) << before;
        EXPECT_THAT(got, Not(HasSubstr("planted"))) << before;
        EXPECT_THAT(got, HasSubstr("seen")) << before;
    }
}

TEST(IGSecretKey, AKeyInABlockIsLeftOutAndWhatFollowsTheBlockIsKept) {
    EXPECT_EQ(masked(lines({"x:", "  private_key: |", "    -----BEGIN PRIVATE KEY-----", "    abc",
                            "    -----END PRIVATE KEY-----", "  name: y"})),
              lines({"x:", "  private_key: |", MASK, "  name: y"}));
}

TEST(IGSecretKey, AKeyWithoutItsFirstLineIsKnownByItsBeginning) {
    expectMasked({
        {lines({"x: b3BlbnNzaC1rZXktdjEAAAAABG5vbmU", "x: " + KEY_LINE, "x: the end"}),
         lines({"x: " + MASK, "x: the end"})},
    });
}

}  // namespace
