#include "tool/IGSecret.h"

#include <gmock/gmock.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "tool/IGSecretRules.h"
#include "tool/IGSecretText.h"

namespace {

using testing::HasSubstr;
using testing::Not;

const std::string MASK(SECRET_MASK);
const std::string KEY_LINE = "aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+";

bool append(void* to, const char* bytes, std::size_t size) {
    static_cast<std::string*>(to)->append(bytes, size);
    return true;
}

/// What becomes of a text that comes in blocks of a size, with long lines in parts of a size.
std::string masked(const std::string& given, std::size_t block = SECRET_PART,
                   std::size_t part = SECRET_PART) {
    const auto text = std::make_unique<secret_text>();
    text->part = part;
    std::string result;
    text->write = append;
    text->to = &result;
    for (std::size_t from = 0; from < given.size();) {
        const std::span<char> room = secretRoom(text.get());
        const std::size_t size = given.copy(room.data(), std::min(block, room.size()), from);
        EXPECT_TRUE(secretTake(text.get(), size));
        from += size;
    }
    EXPECT_TRUE(secretEnd(text.get()));
    return result;
}

std::string repeated(const std::string& unit, std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text += unit;
    }
    return text;
}

std::string lines(const std::vector<std::string>& all) {
    std::string text;
    for (const std::string& line : all) {
        text += line + "\n";
    }
    return text;
}

// ---- Names --------------------------------------------------------------------------------------

TEST(IGSecret, EverySecretWordHidesItsValueWhereverItStands) {
    for (const std::string_view word : SECRET_WORDS) {
        if (word == "authorization") {
            continue;  // takes the whole rest of its line
        }
        const bool optional = word.find('~') != std::string::npos;
        for (const std::string_view sign : {"-", "_", ".", ""}) {
            std::string name(word);
            if (optional) {
                name.replace(name.find('~'), 1, sign);
            }
            EXPECT_EQ(masked("x my" + name + "2=abc y\n"), "x my" + name + "2=" + MASK + " y\n");
        }
    }
}

TEST(IGSecret, AShortNameHidesItsValueOnlyWhereItIsAPartOfItsOwn) {
    for (const std::string_view name : {"pass", "pass2", "my-key", "pw", "pwd", "key.x", "_auth"}) {
        EXPECT_EQ(masked("x " + std::string(name) + "=abc y\n"),
                  "x " + std::string(name) + "=" + MASK + " y\n");
    }
    for (const std::string_view name : {"passage", "monkey", "keys", "pwm", "author"}) {
        const std::string line = "x " + std::string(name) + "=abc y\n";
        EXPECT_EQ(masked(line), line);
    }
}

TEST(IGSecret, HarmlessEndingsAndPlainValuesAreKept) {
    for (const std::string_view ending : HARMLESS_ENDINGS) {
        const std::string line = "x password_" + std::string(ending) + "=abc y\n";
        EXPECT_EQ(masked(line), line);
    }
    for (const std::string_view value : PLAIN_VALUES) {
        const std::string line = "x password=" + std::string(value) + " y\n";
        EXPECT_EQ(masked(line), line);
    }
}

TEST(IGSecret, SentencesAboutASecretAreKeptAndTheirValuesAreNot) {
    for (const std::string_view word : ORDINARY_WORDS) {
        const std::string line = "so the token is " + std::string(word) + ", x\n";
        EXPECT_EQ(masked(line), line);
    }
    EXPECT_EQ(masked("so the token is Abc, x\n"), "so the token is " + MASK + ", x\n");
    EXPECT_EQ(masked("Token is abc def\n"), "Token " + MASK + "\n");
    EXPECT_EQ(masked("so the pin is 1234.\n"), "so the pin is " + MASK + ".\n");
}

TEST(IGSecret, OfSeveralSecretsEachIsHiddenAndNothingElse) {
    EXPECT_EQ(masked(repeated("x token=abc y ", 1400) + "z\n"),
              repeated("x token=" + MASK + " y ", 1900) + "z\n");
}

TEST(IGSecret, EveryProgramOfTheTableHidesWhatItsOptionTakes) {
    for (const secret_program& program : SECRET_PROGRAMS) {
        std::string command =
            "1 " + std::string(program.name) + (program.letter_follows ? "x" : "");
        command += program.next.empty() ? "" : " " + std::string(program.next);
        command += " -v -" + std::string(program.letters.substr(0, 1));
        command += program.with_user ? " me:" : " ";
        EXPECT_EQ(masked(command + "abc y\n"), command + MASK + " y\n");
        EXPECT_EQ(masked(command + "abc -d -e | x\n"), command + MASK + " -d -e | x\n");
    }
}

TEST(IGSecret, EveryKeyOfAServiceIsHiddenWhenItIsLongEnough) {
    for (const secret_shape& shape : SECRET_SHAPES) {
        std::string key(shape.beginning);
        key += shape.then == '\0' ? "" : std::string("abc") + shape.then;
        const std::string line = "x " + key + "a\n";
        EXPECT_EQ(masked(line), key.size() + 1 < shape.shortest ? line : "x " + MASK + "\n");
        EXPECT_EQ(masked("x " + key + "abcdefghijklmnopqrst\n"), "x " + MASK + "\n");
    }
}

// ---- Private keys -------------------------------------------------------------------------------

TEST(IGSecret, APrivateKeyEndsAtItsEndLine) {
    EXPECT_EQ(masked(lines({"a", "-----BEGIN RSA PRIVATE KEY-----", KEY_LINE,
                            "ab==", "-----END RSA PRIVATE KEY-----", "abc"})),
              lines({"a", MASK, "abc"}));
}

TEST(IGSecret, APrivateKeyEndsAtTheFirstLineThatIsNeitherBase64NorAHeader) {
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

TEST(IGSecret, ALineThatMentionsAPrivateKeyHidesOnlyWhatIsOne) {
    const std::string mention = "x saw -----BEGIN RSA PRIVATE KEY-----";
    const std::string kept = "x saw " + MASK;
    EXPECT_EQ(masked(lines({mention + " in y", "done", "Version: 1", "", "-- password=abc x"})),
              lines({kept + " in y", "done", "Version: 1", "", "-- password=" + MASK + " x"}));
    EXPECT_EQ(masked(lines({mention, KEY_LINE, "ab==", "x and so on"})),
              lines({kept, "x and so on"}));
    EXPECT_EQ(masked(lines({mention + " " + KEY_LINE + " " + KEY_LINE + " x"})),
              lines({kept + " x"}));
}

TEST(IGSecret, APrivateKeyIsFoundInWhateverProgramsPutAroundItsLines) {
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

TEST(IGSecret, AKeyInABlockIsLeftOutAndWhatFollowsTheBlockIsKept) {
    EXPECT_EQ(masked(lines({"x:", "  private_key: |", "    -----BEGIN PRIVATE KEY-----", "    abc",
                            "    -----END PRIVATE KEY-----", "  name: y"})),
              lines({"x:", "  private_key: |", MASK, "  name: y"}));
}

// ---- Parts, bytes, and failures -----------------------------------------------------------------

TEST(IGSecretText, HasTheSameResultForBlocksOfEverySize) {
    const std::string given = lines(
        {"password='a", "b' x", "token: |", "  abc", "y", "-----BEGIN PRIVATE KEY-----", "abc", "",
         "z", "app --password \\", "  abc \\", "  x", "- name: DB_PASSWORD", "  value: abc"});
    const std::string whole = masked(given);
    EXPECT_THAT(whole, Not(HasSubstr("abc")));
    for (std::size_t block = 1; block < given.size(); ++block) {
        EXPECT_EQ(masked(given, block), whole) << block;
    }
}

TEST(IGSecretText, EveryByteOfAnOrdinaryLinePasses) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    EXPECT_EQ(masked(all), all + "\n");
    EXPECT_EQ(masked(std::string("a\0password=b\0c\n", 15)),
              std::string("a\0password=", 11) + MASK + "\n");
}

constexpr std::size_t SMALL = 1024;  // a part that is short enough for many tries

TEST(IGSecretText, ALineOfAnySizeIsKeptWhole) {
    for (const std::size_t size : {SMALL - 1, SMALL, SMALL + 1, 3 * SMALL}) {
        const std::string line = repeated("ordinary words, ", size).substr(0, size) + "\n";
        EXPECT_EQ(masked(line, SECRET_PART, SMALL), line);
        EXPECT_EQ(masked(line, 99, SMALL), line);
    }
    const std::string line(SECRET_PART + 1, ' ');
    EXPECT_TRUE(masked(line + "\n") == line + "\n");
}

TEST(IGSecretText, ASecretIsHiddenWhereverAPartOfItsLineEnds) {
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

// ---- Time ---------------------------------------------------------------------------------------

double secondsFor(const std::string& given) {
    const std::clock_t start = std::clock();  // of this process alone, whatever else runs
    EXPECT_FALSE(masked(given).empty());
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// What each rule looks ahead for without finding it. Were any of them sought anew at each place, a
// line would take sixteen times as long as sixteen lines of the same size in all.
TEST(IGSecretText, ItsTimeIsLinearInWhateverALineHolds) {
    const std::vector<std::string> units = {
        "a",
        "password=x ",
        "password ",
        "password is ",
        "password for password ",
        "password of a@",
        "x password x ",
        "login password ",
        "a:b@",
        "\"",
        "'",
        "key=",
        "name=",
        "name=password ",
        "name=\"password\" ",
        "name=\"password\" value=\"",
        "<password ",
        "<a:",
        "<key>",
        "id=\"secret\"",
        "<x key=\"password\" ",
        "x.key ",
        "pass_",
        "-pass ",
        "--",
        "pin=",
        "identified  by ",
        "define('key",
        "password=\\\"",
        "password='\"",
        "iscsi:",
        "iscsi:a:",
        "proxy ",
        "://",
        "a://b:",
        "a://b:c/",
        "@",
        "-----BEGIN PRIVATE KEY-----",
        "-----BEGIN OpenVPN ",
        "---- BEGIN A ",
        "- BEGIN ",
        "-",
        "echo ",
        "echo a|",
        "x%",
        "user=%",
        "<<<",
        "/",
        "sqlplus a/b@",
        "$6$",
        "{SHA",
        "*A",
        "/bot1",
        "auth=\"",
        "encrypt: '",
        "Bearer ",
        "stats auth ",
        "assword send \"",
        "eyJ",
        "sk-",
        "SG.a.",
        "nmcli password ",
        "htpasswd -b ",
        "mysql -p ",
        "curl -u ",
        " ",
        "\t",
        ":",
        ":1:",
        "*",
        "\\",
    };
    for (const std::string& unit : units) {
        const std::string one = repeated(unit, 1 << 15);
        const std::string sixteenth = repeated(unit, 1 << 11) + "\n";
        EXPECT_LT(secondsFor(one), 5 * secondsFor(repeated(sixteenth, one.size())) + 0.2) << unit;
    }
}

}  // namespace
