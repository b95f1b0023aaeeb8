// Passwords in addresses: user:x@host.
#include <algorithm>

#include "tool/IGSecretLine.h"
#include "tool/IGSecretMark.h"

namespace {

// Hides the password of SCHEME://USER:PASSWORD@HOST; without ":", of http and https everything in
// front of the "@". A password may have "@" inside, and "/" where it cannot be a port and a path.
// @param from where the user begins
// @return the place where to continue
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

// me:x@tcp(host:3306)/db: the database of a program in Go.
void markSource(SecretLine& line) {
    for (const std::string_view kind : {"@tcp(", "@unix("}) {
        std::size_t seen = 0;  // the end of the address before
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

// Where the user begins behind the name of a proxy, "iscsi:" or "pserver:"; 0 for any other word.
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
// @param seen the end of the last search: one that begins before it would find nothing either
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
