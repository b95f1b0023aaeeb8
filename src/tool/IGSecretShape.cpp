#include "tool/IGSecretLine.h"
#include "tool/IGSecretRules.h"

namespace {

// ---- Addresses ----------------------------------------------------------------------------------

// The password of SCHEME://USER:PASSWORD@HOST, or of http and https all in front of the "@". A
// password may hold "@"; and "/" where it cannot be a port and a path.
// @param from where the user begins
// @return the place where to go on
std::size_t markUser(SecretLine& line, std::size_t from, bool is_web) {
    std::size_t end = NOWHERE;        // of the password
    std::size_t colon = line.size();  // the first one
    std::size_t place = from;
    while (!line.hasEnd(place) && line.at(place) != '/' && !line.in(place, ADDRESS_END)) {
        colon = line.at(place) == ':' ? std::min(colon, place) : colon;
        end = line.at(place) == '@' ? place : end;
        ++place;
    }
    if (end == NOWHERE && line.at(place) == '/' && colon > from && colon < place) {
        const bool port = line.skip(colon + 1, DIGIT) == place;
        std::size_t sign = colon + 1;
        while (!line.hasEnd(sign) && !line.in(sign, ADDRESS_END) && line.at(sign) != '@' &&
               line.at(sign) != ':') {
            ++sign;
        }
        end = !port && line.at(sign) == '@' ? sign : NOWHERE;
    }
    if (end == NOWHERE) {
        return place;
    }
    if (colon + 1 < end) {
        if (!line.isCrossedOut(colon + 1, end)) {
            line.hide(colon + 1, end, secret_rest::WORD);
        }
    } else if (is_web) {
        line.hide(from, end, secret_rest::WORD);
    }
    return end;
}

// me:x@tcp(host:3306)/db: the source of data of a program in Go.
void markSource(SecretLine& line) {
    for (const std::string_view kind : {"@tcp(", "@unix("}) {
        std::size_t seen = 0;  // what is before it belongs to another one
        for (std::size_t at = line.find(kind); at != NOWHERE; at = line.find(kind, seen)) {
            std::size_t from = at;
            while (from > seen && !line.in(from - 1, BLANK | QUOTE) && line.at(from - 1) != '=') {
                --from;
            }
            const std::size_t colon = line.skip(from, NAME);
            if (line.at(colon) == ':' && colon + 1 < at) {
                line.hide(colon + 1, at, secret_rest::WORD);
            }
            seen = at + kind.size();
        }
    }
}

// Where behind the name of a proxy, or "iscsi:", its user begins; 0 when no such name stands there.
std::size_t proxyAt(const SecretLine& line, std::size_t place) {
    for (const std::string_view scheme : {"iscsi:", "pserver:"}) {
        if (line.saysExactly(place, scheme)) {
            return place + scheme.size();
        }
    }
    if (!line.says(place, "proxy")) {
        return 0;
    }
    place = line.skip(line.skipOne(line.skip(place, LETTER), QUOTE), BLANK);
    place = line.skip(line.skipOne(place, SEPARATOR), BLANK);
    return line.skipOne(place, QUOTE);
}

// proxy = USER:PASSWORD@HOST, without a scheme.
// @param seen up to where this was in vain before: what begins in between is in vain too
void markProxy(SecretLine& line, std::size_t from, std::size_t* seen) {
    if (from < *seen) {
        return;
    }
    std::size_t colon = NOWHERE;
    std::size_t place = from;
    while (!line.hasEnd(place) && !line.in(place, BLANK | QUOTE) && line.at(place) != '@' &&
           line.at(place) != '/') {
        colon = line.at(place) == ':' && colon == NOWHERE ? place : colon;
        ++place;
    }
    if (line.at(place) == '@' && colon != NOWHERE && colon > from) {
        line.hide(colon + 1, place, secret_rest::WORD);
    }
    *seen = place;
}

// ---- Fields of known files ----------------------------------------------------------------------

// Lines whose fields stand between colons.
class ColonFields {
  public:
    explicit ColonFields(SecretLine& line) : line_(line) {}
    void mark() {
        const std::size_t first = line_.untilByte(0, ':');
        std::size_t name = 0;
        while (line_.in(name, NAME) || line_.at(name) == '*') {
            ++name;
        }
        if (first > 0 && name == first && !line_.hasEnd(first) && !isHardware(first) &&
            !markAccount(first) && !markDatabase(first)) {
            markOldHash(first);
        }
    }

  private:
    // The place of the colon behind a number, or NOWHERE.
    [[nodiscard]] std::size_t behindNumber(std::size_t from) const {
        const std::size_t end = line_.skip(from, DIGIT);
        return end > from && line_.at(end) == ':' ? end : NOWHERE;
    }
    // The address of an interface: 00:16:3e:aa:bb:cc
    [[nodiscard]] bool isHardware(std::size_t first) const {
        const std::size_t second = line_.skip(first + 1, LETTER | DIGIT);
        return first == 2 && second == 5 && line_.at(second) == ':';
    }
    // passwd: me:x:1000:1000:
    // @return whether it is such a line, a hash in it or not
    bool markAccount(std::size_t first) {
        const std::size_t second = line_.untilByte(first + 1, ':');
        const std::size_t third = line_.hasEnd(second) ? NOWHERE : behindNumber(second + 1);
        constexpr std::ptrdiff_t FIELDS = 7;  // at least
        if (third == NOWHERE || behindNumber(third + 1) == NOWHERE ||
            std::count(line_.text().begin(), line_.text().end(), ':') + 1 < FIELDS) {
            return false;
        }
        if (line_.until(first, BLANK) < second || line_.skip(first + 1, DIGIT) == second) {
            return true;  // numbers of something else
        }
        std::size_t place = first + 1;
        while (line_.at(place) == 'x' || line_.at(place) == '*' || line_.at(place) == '!') {
            ++place;
        }
        if (place < second) {
            line_.hide(first + 1, second, secret_rest::LINE);
        }
        return true;
    }
    // .pgpass: host:5432:db:user:x
    bool markDatabase(std::size_t first) {
        std::size_t place = line_.at(first + 1) == '*' && line_.at(first + 2) == ':'
                                ? first + 2
                                : behindNumber(first + 1);
        for (int field = 0; field < 2 && place != NOWHERE; ++field) {
            place = line_.until(place + 1, BLANK | SEPARATOR);
            while (line_.at(place) == '=') {
                place = line_.until(place + 1, BLANK | SEPARATOR);
            }
            place = line_.at(place) == ':' ? place : NOWHERE;
        }
        if (place == NOWHERE || line_.hasEnd(place + 1) ||
            !line_.hasEnd(line_.until(place, BLANK))) {
            return false;
        }
        std::size_t last = line_.size() - 1;
        while (last > place && (line_.at(last) != ':' || line_.at(last - 1) == '\\')) {
            --last;
        }
        if (line_.at(last + 1) != '*') {
            line_.hide(last + 1, line_.size(), secret_rest::LINE);
        }
        return true;
    }
    // A password of the oldest kind: me:abCDefGHij./1
    void markOldHash(std::size_t first) {
        std::size_t place = first + 1;
        bool large = false;
        while (line_.in(place, LETTER | DIGIT) || line_.at(place) == '.' ||
               line_.at(place) == '/') {
            large = large || (line_.at(place) >= 'A' && line_.at(place) <= 'Z');
            ++place;
        }
        if (large && line_.hasEnd(place) && place - first == 14) {
            line_.hide(first + 1, place, secret_rest::LINE);
        }
    }
    SecretLine& line_;
};

// chap-secrets: client * secret [address]
void markPppSecret(SecretLine& line) {
    secret_state& state = line.state();
    if (line.at(0) == '#' && line.find("client") != NOWHERE && line.find("server") != NOWHERE &&
        line.find("secret") != NOWHERE) {
        state.dial_secrets = true;
    }
    const std::size_t client = line.skip(0, BLANK);
    constexpr std::string_view NONE = "0123456789*/,@-#;";
    const std::size_t server = line.skip(line.until(client, BLANK), BLANK);
    const bool any = line.at(server) == '*' && line.in(server + 1, BLANK);
    if (line.hasEnd(client) || NONE.find(line.at(client)) != NOWHERE ||
        (!any && !state.dial_secrets)) {
        return;
    }
    const std::size_t secret = line.skip(line.until(server, BLANK), BLANK);
    const std::size_t address = line.skip(line.until(secret, BLANK), BLANK);
    const std::size_t end = line.until(secret, BLANK);
    const bool sure = state.dial_secrets || line.in(secret, QUOTE) || !line.hasEnd(address) ||
                      !line.hasEnd(line.until(secret, DIGIT)) || line.in(client, QUOTE);
    const std::size_t behind = line.until(client, BLANK);
    const bool title = line.at(behind - 1) == ':' || line.untilByte(client, '=') < behind ||
                       line.says(client, "select ");
    if (sure && !title && end > secret &&
        line.hasEnd(line.skip(line.until(address, BLANK), BLANK))) {
        line.hideToEnd(secret);
    }
}

// chrony.keys, ntp.keys: 1 SHA1 HEX:12AB, 2 MD5 x
void markTimeKey(SecretLine& line) {
    const std::size_t number = line.skip(0, DIGIT);
    const std::size_t type = line.skip(number, BLANK);
    const std::size_t end = line.skip(type, LETTER | DIGIT);
    const std::size_t key = line.skip(end, BLANK);
    if (number == 0 || type == number || key == end || !line.isOneOf(type, end, TIME_KEYS)) {
        return;
    }
    const bool typed = line.saysExactly(key, "HEX:") || line.saysExactly(key, "ASCII:");
    const std::size_t from = typed ? line.untilByte(key, ':') + 1 : key;
    const std::size_t last = line.until(from, BLANK);
    const std::size_t behind = line.skip(last, BLANK);
    if (line.hasEnd(behind) || line.at(behind) == '#') {
        line.hide(from, last, secret_rest::LINE);
    }
}

// bob : EAP "x", : RSA file "x": secrets of a tunnel
void markTunnelSecret(SecretLine& line) {
    const std::size_t sign = line.untilByte(0, ':');
    if (line.at(sign + 1) != ' ' || (sign > 0 && line.at(sign - 1) != ' ')) {
        return;
    }
    const std::size_t type = line.skip(line.untilByte(sign, ':') + 1, BLANK);
    const std::size_t end = line.skip(type, LETTER | DIGIT);
    if (!line.isOneOf(type, end, TUNNEL_KEYS) || !line.in(end, BLANK)) {
        return;
    }
    std::size_t value = line.skip(end, BLANK);
    const bool typed = line.says(type, "ntlm") || line.says(type, "eap") || line.says(type, "psk");
    if (!line.in(value, QUOTE) && !typed) {
        value = line.skip(line.until(value, BLANK), BLANK);  // behind the name of a file
    }
    if (line.in(value, QUOTE) || (typed && line.looksSecret(value, line.until(value, BLANK)))) {
        line.hideWord(value);
    }
}

// Whether a stretch is an address of numbers, or a name with a dot in it.
bool isHost(const SecretLine& line, std::size_t from, std::size_t to) {
    const std::string_view host = line.text().substr(from, to - from);
    return line.skip(from, NAME) == to && host.find('.') != NOWHERE &&
           line.in(from, LETTER | DIGIT);
}

// 10.0.0.1:1812 x 3: the servers that know who may log in
void markLoginServer(SecretLine& line) {
    const std::size_t from = line.skip(0, BLANK);
    const std::size_t host = line.skip(from, NAME);
    const bool port = line.at(host) == ':' && line.in(host + 1, DIGIT);
    const std::size_t behind = port ? line.skip(host + 1, DIGIT) : host;
    const std::size_t secret = line.skip(behind, BLANK);
    const std::size_t end = line.until(secret, BLANK);
    const std::size_t number = line.skip(end, BLANK);
    const std::size_t last = line.skip(number, DIGIT);
    if (secret == behind || number == end || last == number || last > number + 2 ||
        !line.hasEnd(line.skip(last, BLANK)) || !isHost(line, from, host)) {
        return;
    }
    if (line.looksSecret(secret, end)) {
        line.hide(secret, end, secret_rest::LINE);
    }
}

// [host]:587 me:x, host me@host:x, and host:me:x: users of a mail server
void markMailUser(SecretLine& line) {
    const std::size_t end = line.until(0, BLANK);
    const std::size_t user = line.skip(end, BLANK);
    if (line.hasEnd(user)) {
        const std::size_t first = line.skip(0, NAME);
        const std::size_t second = line.skip(first + 1, NAME);
        if (line.at(first) == ':' && line.at(second) == ':' && line.in(first + 1, LETTER) &&
            !line.says(first + 1, "uuid:") && isHost(line, 0, first) &&
            line.looksSecret(second + 1, end)) {
            line.hide(second + 1, end, secret_rest::LINE);
        }
        return;
    }
    const std::size_t name = line.skip(user, NAME);
    const bool whole = line.at(name) == '@';
    const std::size_t colon = whole ? line.skip(name + 1, NAME) : name;
    std::size_t port = line.untilByte(0, ']') + 1;
    port = line.at(port) == ':' ? line.skip(port + 1, DIGIT) : port;
    const bool bracket = line.at(0) == '[' && port == end && line.at(end - 1) != ':';
    if (name == user || line.at(colon) != ':' || line.hasEnd(colon + 1) ||
        !line.hasEnd(line.until(user, BLANK)) || (!bracket && (!whole || !isHost(line, 0, end))) ||
        !line.hasEnd(line.untilByte(colon + 1, '/')) || line.hasEnd(line.until(user, LETTER))) {
        return;
    }
    if (!line.hasEnd(line.skip(colon + 1, DIGIT))) {
        line.hideToEnd(colon + 1);
    }
}

// user bob on >x ~*, ACL SETUSER bob on >x
void markRights(SecretLine& line) {
    const std::size_t from = line.skip(0, BLANK);
    const std::size_t first = line.says(from, "acl ") ? line.skip(from + 4, BLANK) : from;
    const bool setter = line.says(first, "setuser ");
    if (!line.saysExactly(from, "user ") && !setter) {
        return;
    }
    bool rights = setter;
    for (std::size_t word = from; !line.hasEnd(word);) {
        const std::size_t end = line.until(word, BLANK);
        constexpr std::string_view SIGNS = "<>#!";
        rights = rights || line.text().substr(word, end - word) == "on" ||
                 line.text().substr(word, end - word) == "off";
        if (rights && SIGNS.find(line.at(word)) != NOWHERE && end > word + 4) {
            line.hide(word + 1, end, secret_rest::WORD);
        }
        word = line.skip(end, BLANK);
    }
}

// key 7 x
void markNumberedKey(SecretLine& line) {
    const std::size_t from = line.skip(0, BLANK);
    if (line.at(from) != 'k') {
        return;
    }
    const std::size_t kind = line.skip(from + 3, BLANK);
    const std::size_t secret = line.skip(kind + 1, BLANK);
    const std::size_t end = line.until(secret, BLANK);
    if (line.saysExactly(from, "key ") && line.in(kind, DIGIT) && secret > kind + 1 &&
        line.hasEnd(end) && line.looksSecret(secret, end)) {
        line.hideToEnd(secret);
    }
}

// user=me:x
void markRelayUser(SecretLine& line) {
    const std::size_t colon = line.skip(5, NAME);
    if (line.saysExactly(0, "user=") && line.at(colon) == ':' && colon > 5 &&
        line.looksSecret(colon + 1, line.size())) {
        line.hideToEnd(colon + 1);
    }
}

void markShortLine(SecretLine& line) {
    markTunnelSecret(line);
    const char last = line.at(line.size() - 1);
    if (isIn(last, DIGIT | BLANK)) {
        markLoginServer(line);
    }
    if (isIn(line.at(0), LETTER | DIGIT) || line.at(0) == '[') {
        markMailUser(line);
        markRelayUser(line);
    }
    markRights(line);
    markNumberedKey(line);
}

// "user" "x": all of a line
void markUserList(SecretLine& line) {
    if (line.at(0) != '"' || line.at(line.size() - 1) != '"') {
        return;
    }
    const std::size_t first = line.untilByte(1, '"');
    const std::size_t second = line.skip(first + 1, BLANK);
    if (second > first + 1 && line.at(second) == '"' &&
        line.untilByte(second + 1, '"') + 1 == line.size() &&
        line.looksSecret(second + 1, line.size() - 1)) {
        line.hide(second + 1, line.size() - 1, secret_rest::LINE);
    }
}

// com2sec NAME NETWORK community, createUser USER SHA x
void markSnmp(SecretLine& line) {
    std::size_t place = line.skip(0, BLANK);
    const std::size_t end = line.until(place, BLANK);
    bool known = false;
    for (const std::string_view directive : SNMP_DIRECTIVES) {
        known = known || (end - place == directive.size() && line.saysExactly(place, directive));
    }
    if (!known) {
        return;
    }
    place = line.skip(end, BLANK);
    while (line.at(place) == '-') {
        place = line.skip(line.until(place, BLANK), BLANK);
    }
    line.hideToEnd(line.skip(line.until(place, BLANK), BLANK));
}

// ---- Values that betray themselves --------------------------------------------------------------

constexpr PairFilter makeShapeFilter() {
    PairFilter filter;
    for (const secret_shape& shape : SECRET_SHAPES) {
        filter.add(shape.beginning[0], shape.beginning[1]);
    }
    for (const std::string_view address : HOOK_ADDRESSES) {
        filter.add(address[0], address[1]);
    }
    filter.add('g', 'h');  // ghp_, gho_, ...
    filter.add('x', 'o');  // xoxb-, xoxp-, ...
    filter.add('/', 'b');  // /bot12:x
    filter.add('B', 'e');
    filter.add('B', 'a');
    filter.add('o', 'o');  // Cookie
    filter.add('S', 'C');  // SCRAM-SHA-256$
    filter.add('H', 'E');  // HEX:12AB
    filter.add('m', 'd');  // md5 and a number
    filter.add('a', 'u');
    filter.add('e', 'n');
    for (const std::string_view scheme : CRYPT_SCHEMES) {
        filter.add('$', scheme[0]);
    }
    for (const std::string_view scheme : DIRECTORY_SCHEMES) {
        filter.add('{', scheme[0]);
    }
    for (const std::string_view scheme : CLEAR_SCHEMES) {
        filter.add(scheme[0], scheme[1]);
    }
    filter.add(':', 'A');  // 123456789:AAx
    filter.add('b', '3');  // the beginning of a key, without its first line
    for (const char digit : std::string_view("0123456789ABCDEF")) {
        filter.add('*', digit);
    }
    return filter;
}
constexpr PairFilter SHAPE_BEGINNINGS = makeShapeFilter();

constexpr auto KEY_BEGINNINGS = filterOf<BeginningFilter>(SECRET_SHAPES, &secret_shape::beginning);

// Each of these returns the place behind what it has read, or 0 when there is nothing of its kind.
class ShapeScan {
  public:
    explicit ShapeScan(SecretLine& line) : line_(line) {}
    void run() {
        for (std::size_t place = 0; place < line_.size();) {
            const std::size_t next =
                SHAPE_BEGINNINGS.has(line_.at(place), line_.at(place + 1)) ? at(place) : 0;
            place = next > place ? next : place + 1;
        }
    }

  private:
    std::size_t at(std::size_t place) {
        switch (line_.at(place)) {
            case '$':
                return crypt(place);
            case '{':
                return directory(place);
            case '*':
                return stars(place);
            case '/':
                return line_.at(place + 1) == 'b' ? bot(place) : hook(place);
            case 'B':
                return scheme(place);
            case 'o':
                return cookie(place);
            case 'S':
                return line_.at(place + 1) == 'C' ? scram(place) : shape(place);
            case ':':
                return botKey(place);
            case 'b':
                return keyText(place);
            case 'H':
                return hexadecimal(place, "HEX:");
            case 'm':
                return hexadecimal(place, "md5");
            case 'a':
            case 'e':
                return line_.at(place + 1) == 'y' ? shape(place) : base64(place);
            case 'h':
                return line_.at(place + 1) == 'o' ? hook(place) : shape(place);
            default:
                return shape(place);
        }
    }
    std::size_t crypt(std::size_t place);
    std::size_t directory(std::size_t place);
    std::size_t stars(std::size_t place);
    std::size_t bot(std::size_t place);
    std::size_t botKey(std::size_t place);
    std::size_t keyText(std::size_t place);
    std::size_t hook(std::size_t place);
    std::size_t scheme(std::size_t place);
    std::size_t cookie(std::size_t place);
    std::size_t scram(std::size_t place);
    std::size_t hexadecimal(std::size_t place, std::string_view beginning);
    std::size_t base64(std::size_t place);
    std::size_t shape(std::size_t place);
    std::size_t service(std::size_t place);
    std::size_t key(std::size_t place, const secret_shape& shape);
    std::size_t stretchEnd(std::size_t place);
    [[nodiscard]] bool isMixed(std::size_t from, std::size_t to) const;
    [[nodiscard]] bool standsApart(std::size_t place) const;
    // Hides a stretch that has at least so many bytes; it has been checked in any case.
    std::size_t hideLong(std::size_t from, std::size_t to, std::size_t shortest) {
        if (to - from >= shortest) {
            line_.hide(from, to, secret_rest::WORD);
        }
        return to;
    }
    SecretLine& line_;
    std::size_t stretch_from_ = 0;
    std::size_t stretch_to_ = 0;
};

std::size_t ShapeScan::crypt(std::size_t place) {
    const std::size_t end = line_.skip(place + 1, LETTER | DIGIT);
    for (const std::string_view name : CRYPT_SCHEMES) {
        if (name.size() == end - place - 1 && line_.saysExactly(place + 1, name) &&
            line_.at(end) == '$' && line_.in(end + 1, HASH)) {
            const std::size_t last = line_.skip(end + 1, HASH);
            line_.hide(place, last, secret_rest::WORD);
            return last;
        }
    }
    return end;
}

std::size_t ShapeScan::directory(std::size_t place) {
    for (const std::string_view scheme : CLEAR_SCHEMES) {
        const std::size_t from = place + scheme.size();
        std::size_t end = from;
        while (line_.saysExactly(place, scheme) && !line_.hasEnd(end) &&
               !line_.in(end, BLANK | QUOTE) && line_.at(end) != ':') {
            ++end;
        }
        if (end > from) {
            line_.hide(from, end, secret_rest::WORD);
            return end;
        }
    }
    for (const std::string_view name : DIRECTORY_SCHEMES) {
        if (!line_.saysExactly(place + 1, name)) {
            continue;
        }
        std::size_t end = place + 1 + name.size();
        while (line_.in(end, DIGIT) || line_.at(end) == '-' ||
               (line_.at(end) >= 'A' && line_.at(end) <= 'Z')) {
            ++end;
        }
        if (line_.at(end) == '}' && line_.in(end + 1, HASH)) {
            const std::size_t last = line_.skip(end + 1, HASH);
            line_.hide(place, last, secret_rest::WORD);
            return last;
        }
    }
    return 0;
}

// The hash of a password of MySQL: a star and forty digits.
std::size_t ShapeScan::stars(std::size_t place) {
    return hideLong(place, line_.skip(place + 1, HEXADECIMAL), 41);
}

std::size_t ShapeScan::bot(std::size_t place) {
    const std::size_t number = place + 4;
    const std::size_t colon = line_.skip(number, DIGIT);
    if (!line_.saysExactly(place, "/bot") || colon == number || line_.at(colon) != ':' ||
        !line_.in(colon + 1, KEY)) {
        return 0;
    }
    const std::size_t end = line_.skip(colon + 1, KEY);
    line_.hide(number, end, secret_rest::WORD);
    return end;
}

// 123456789:AAx
std::size_t ShapeScan::botKey(std::size_t place) {
    constexpr std::size_t SIZE = 35;
    const std::size_t end = stretchEnd(place + 1);
    std::size_t digits = place;
    while (digits > 0 && place - digits < 11 && line_.in(digits - 1, DIGIT)) {
        --digits;
    }
    if (end - place - 1 != SIZE || place - digits < 8 || place - digits > 10) {
        return 0;
    }
    line_.hide(place + 1, end, secret_rest::WORD);
    return end;
}

// The first line of a key of OpenSSH. Its other lines follow.
std::size_t ShapeScan::keyText(std::size_t place) {
    secret_state& state = line_.state();
    if (!line_.saysExactly(place, "b3BlbnNzaC1rZXktdjE") || !standsApart(place)) {
        return 0;
    }
    const std::size_t end = line_.skip(place, BASE64);
    line_.hide(place, end, secret_rest::WORD);
    if (line_.hasEnd(line_.skip(end, BLANK)) && line_.ends() && !state.in_key) {
        state.in_key = state.key_seen = true;
        state.key_headers = false;
        state.key_alone = place == line_.skip(0, BLANK);
        state.key_column = place;
        state.key_blank_lines = 0;
    }
    return end;
}

std::size_t ShapeScan::hook(std::size_t place) {
    for (const std::string_view address : HOOK_ADDRESSES) {
        if (line_.saysExactly(place, address)) {
            const std::size_t from = place + address.size();
            const std::size_t end = line_.until(from, BLANK | QUOTE);
            line_.hide(from, end, secret_rest::WORD);
            return end;
        }
    }
    return 0;
}

// Bearer x, Basic x
std::size_t ShapeScan::scheme(std::size_t place) {
    const std::size_t word = line_.saysExactly(place, "Bearer ")  ? 6
                             : line_.saysExactly(place, "Basic ") ? 5
                                                                  : 0;
    if (word == 0) {
        return 0;
    }
    std::size_t from = place + word;
    while (line_.at(from) == ' ') {
        ++from;
    }
    std::size_t end = from;
    bool is_word = true;  // of a sentence: letters, of which the first alone may be a capital
    while (line_.in(end, NAME | BASE64) || line_.at(end) == '~') {
        const char c = line_.at(end);
        is_word = is_word && line_.in(end, LETTER) && (end == from || c >= 'a');
        ++end;
    }
    if (end - place > 15 && (word == 6 || !is_word)) {
        line_.hide(from, end, secret_rest::WORD);
    }
    return end;
}

// Cookie: x, Set-Cookie: x. The "C" stands before the place.
std::size_t ShapeScan::cookie(std::size_t place) {
    if (!line_.saysExactly(place, "ookie: ") || place == 0 || !line_.says(place - 1, "c")) {
        return 0;
    }
    std::size_t from = place - 1;
    if (from >= 4 && line_.says(from - 4, "set-")) {
        from -= 4;
    }
    if (from > 0 && line_.in(from - 1, LETTER)) {
        return 0;
    }
    line_.hideToEnd(place + 7);
    return line_.size();
}

// SCRAM-SHA-256$4096:x
std::size_t ShapeScan::scram(std::size_t place) {
    const std::size_t sign = line_.skip(place, KEY);
    if (!line_.saysExactly(place, "SCRAM-SHA-") || line_.at(sign) != '$') {
        return sign;
    }
    const std::size_t end = line_.until(sign, BLANK | QUOTE);
    line_.hide(sign + 1, end, secret_rest::WORD);
    return end;
}

// HEX:12AB..., md512ab...: sixteen bytes or more.
std::size_t ShapeScan::hexadecimal(std::size_t place, std::string_view beginning) {
    constexpr std::size_t SHORTEST = 32;
    const std::size_t from = place + beginning.size();
    const std::size_t end = line_.skip(from, ANY_HEXADECIMAL);
    if (!line_.saysExactly(place, beginning) || !standsApart(place) || line_.in(end, KEY)) {
        return 0;
    }
    return hideLong(from, end, SHORTEST);
}

// "auth": "bWU6...", encrypt = "...": user and password of a registry, a key
std::size_t ShapeScan::base64(std::size_t place) {
    const std::size_t size = line_.saysExactly(place, "auth")      ? 4
                             : line_.saysExactly(place, "encrypt") ? 7
                                                                   : 0;
    if (size == 0 || (place > 0 && (line_.in(place - 1, LETTER) || line_.at(place - 1) == '_'))) {
        return 0;
    }
    std::size_t next = place + size;
    next = line_.skip(line_.skipOne(next, QUOTE), BLANK);
    if (!line_.in(next, SEPARATOR)) {
        return 0;
    }
    next = line_.skip(next + 1, BLANK);
    if (!line_.in(next, QUOTE)) {
        return 0;
    }
    const std::size_t end = line_.until(next + 1, QUOTE);
    std::size_t from = end;
    while (from > next + 1 && line_.in(from - 1, BASE64)) {
        --from;
    }
    if (size == 4 && place > 0 && line_.at(place - 1) == '"' && from == next + 1 &&
        isMixed(from, end)) {
        line_.hide(from, end, secret_rest::WORD);
        return end;
    }
    // Only this stretch is done: in front of it anything may stand.
    return end - from > 7 ? hideLong(from, end, 8) : 0;
}

// Whether a word holds a digit, a sign, or a capital behind its first letter.
bool ShapeScan::isMixed(std::size_t from, std::size_t to) const {
    for (std::size_t place = from; place < to; ++place) {
        const char c = line_.at(place);
        if (!line_.in(place, LETTER) || (place > from && c <= 'Z')) {
            return to - from > 3;
        }
    }
    return false;
}

bool ShapeScan::standsApart(std::size_t place) const {
    if (place == 0 || !line_.in(place - 1, LETTER | DIGIT)) {
        return true;
    }
    return place > 2 && line_.at(place - 3) == '%';  // an escaped character of an address
}

std::size_t ShapeScan::shape(std::size_t place) {
    if (!KEY_BEGINNINGS.has(line_, place)) {
        return service(place);
    }
    for (const secret_shape& one : SECRET_SHAPES) {
        if (line_.saysExactly(place, one.beginning) && (!one.apart || standsApart(place)) &&
            !line_.saysExactly(place, "sk-ssh-") && !line_.saysExactly(place, "sk-ecdsa-")) {
            if (const std::size_t next = key(place, one); next != 0) {
                return next;
            }
        }
    }
    return service(place);
}

// The end of the stretch of letters, digits, "_" and "-" that a place lies in. Where it was sought
// before it is known.
std::size_t ShapeScan::stretchEnd(std::size_t place) {
    if (place < stretch_from_ || place >= stretch_to_) {
        stretch_from_ = place;
        stretch_to_ = line_.skip(place, KEY);
    }
    return stretch_to_;
}

std::size_t ShapeScan::key(std::size_t place, const secret_shape& shape) {
    const std::size_t begin = place + shape.beginning.size();
    std::size_t end = stretchEnd(begin);
    if (shape.then != '\0') {
        if (line_.at(end) != shape.then || !line_.in(end + 1, KEY) || end == begin) {
            return 0;
        }
        ++end;
    }
    while (line_.in(end, KEY) || (shape.dots && line_.at(end) == '.')) {
        ++end;
    }
    return hideLong(place, end, shape.shortest);
}

// ghp_x, gho_x and their like; xoxb-x, xoxp-x and theirs.
std::size_t ShapeScan::service(std::size_t place) {
    const bool github =
        line_.saysExactly(place, "gh") && line_.at(place + 3) == '_' && standsApart(place);
    const bool slack = line_.saysExactly(place, "xox") && line_.at(place + 4) == '-';
    if (!github && !slack) {
        return 0;
    }
    return hideLong(place, line_.skip(place + 4, KEY), 20);
}

}  // namespace

void markAddresses(SecretLine& line) {
    if (line.hasEnd(line.untilByte(0, '@'))) {
        return;
    }
    markSource(line);
    std::size_t proxies_seen = 0;
    for (std::size_t place = 0; place < line.size();) {
        if (line.at(place) == ':' && line.saysExactly(place, "://")) {
            const bool web = (place >= 4 && line.says(place - 4, "http")) ||
                             (place >= 5 && line.says(place - 5, "https"));
            const std::size_t next = markUser(line, place + 3, web);
            place = next > place ? next : place + 1;
        } else if (line.at(place) == '#' && place > 0 && line.in(place - 1, LETTER)) {
            // sshfs#me:x@host, curlftpfs#ftp://me:x@host
            const std::size_t word = line.skip(place + 1, NAME);
            const bool scheme = line.saysExactly(word, "://");
            const std::size_t next = scheme ? word : markUser(line, place + 1, false);
            place = next > place ? next : place + 1;
        } else if (line.at(place) == 'p' || line.at(place) == 'P' || line.at(place) == 'i') {
            const std::size_t user = proxyAt(line, place);
            if (user != 0) {
                markProxy(line, user, &proxies_seen);
            }
            place = user == 0 ? place + 1 : line.skip(place, LETTER);
        } else {
            ++place;
        }
    }
}

void markFields(SecretLine& line) {
    if (!line.starts() || !line.ends()) {
        return;
    }
    ColonFields(line).mark();
    markPppSecret(line);
    markSnmp(line);
    markTimeKey(line);
    markUserList(line);
    constexpr std::size_t LONGEST = 400;  // of a line of these files
    if (line.size() < LONGEST) {
        markShortLine(line);
    }
    const std::size_t size = line.size();
    if (size == 44 && line.at(43) == '=' && line.skip(0, BASE64) == size && line.at(42) != '=') {
        line.hideToEnd(0);
    }
}

void markShapes(SecretLine& line) {
    ShapeScan(line).run();
}
