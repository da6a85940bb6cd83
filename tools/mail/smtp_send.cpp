/*
 * Builds a plain-text mail message in memory and hands it to an SMTP server through libcurl.
 * smtp_send checks its input, composes headers and body into one string, and lets libcurl pull
 * that string through read_message in pieces. The sender and recipients are used twice, in the
 * headers for the reader and in the envelope for delivery. The message text, the Reader and the
 * recipient list must stay alive until the transfer has ended.
 */
#include "smtp_send.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// A header value on one line.
std::string one_line(std::string text) {
    // A line break inside a value would end the header early and turn the rest into a header of
    // its own. Each such character becomes one space, so CR LF leaves two.
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

// Body lines end with CR LF.
std::string crlf_lines(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            // A CR LF pair is taken as one line end; without the skip its LF would add a second,
            // empty line.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    // The text must close with a line end, so "a\nb" becomes "a\r\nb\r\n" and an empty body
    // becomes a single CR LF.
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
    return out;
}

// An address inside angle brackets for the envelope.
std::string envelope(const std::string& address) { return "<" + one_line(address) + ">"; }

// Read position in a message owned by the caller; it carries the progress from one read_message
// call to the next.
struct Reader {
    const std::string* text;
    size_t pos = 0;
};

// libcurl calls this repeatedly, offering size * count bytes of room each time. Once all the text
// is handed over, `left` is 0 and the return value of 0 tells libcurl that the message is
// complete.
size_t read_message(char* buffer, size_t size, size_t count, void* user) {
    auto* r = static_cast<Reader*>(user);
    size_t room = size * count;
    size_t left = r->text->size() - r->pos;
    size_t n = left < room ? left : room;
    std::memcpy(buffer, r->text->data() + r->pos, n);
    r->pos += n;
    return n;
}

std::string date_header() {
    char text[64] = "";
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // UTC is used so that the fixed +0000 in the format below is true.
    gmtime_r(&now, &tm);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return text;
}

}  // namespace

std::vector<std::string> split_recipients(const std::string& list) {
    std::vector<std::string> out;
    std::string item;
    // The added comma closes the last address, so no extra step is needed after the loop. Runs of
    // separators produce nothing, since empty items are skipped: "a, b;" gives a and b.
    for (char c : list + ",") {
        if (c == ',' || c == ' ' || c == '\t' || c == ';' || c == '\r' || c == '\n') {
            if (!item.empty()) out.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return out;
}

int smtp_send(const char* program, const SmtpMessage& m) {
    if (m.server.empty()) {
        std::fprintf(stderr, "%s: no mail server given\n", program);
        return 2;
    }
    if (m.recipients.empty()) {
        std::fprintf(stderr, "%s: no recipient given\n", program);
        return 2;
    }
    std::string to;
    // `to` is empty only before the first address, which keeps the separator between addresses and
    // not in front.
    for (const std::string& r : m.recipients) to += (to.empty() ? "" : ", ") + one_line(r);
    // Every header value goes through one_line, and the empty line after Content-Type divides the
    // headers from the body.
    std::string text = "Date: " + date_header() + "\r\nFrom: " + one_line(m.sender) + "\r\nTo: " + to +
                       "\r\nSubject: " + one_line(m.subject) +
                       "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n" +
                       crlf_lines(m.body);

    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::fprintf(stderr, "%s: the mail library cannot start\n", program);
        return 1;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        // Each exit after a successful global start has to undo it, here as well as after the
        // transfer.
        curl_global_cleanup();
        std::fprintf(stderr, "%s: the mail library cannot start\n", program);
        return 1;
    }
    std::string url = "smtp://" + one_line(m.server);
    std::string from = envelope(m.sender);
    curl_slist* rcpt = nullptr;
    // One entry per recipient: these addresses decide who gets the mail, while the To header is
    // only text.
    for (const std::string& r : m.recipients) rcpt = curl_slist_append(rcpt, envelope(r).c_str());
    Reader reader{&text};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Limits the transfer to SMTP, whatever the URL built from the server value contains.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_message);
    curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
    // Makes libcurl send a mail with the data from the read callback.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Keeps libcurl from using signals for its timeouts. The limits below are in seconds: 30 to
    // connect and 300 for the whole transfer.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 300L);
    CURLcode rc = curl_easy_perform(curl);
    // libcurl uses the list itself rather than a copy, so it is freed only after the transfer.
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    curl_global_cleanup();
    if (rc != CURLE_OK) {
        std::fprintf(stderr, "%s: mail to %s not sent: %s\n", program, m.server.c_str(), curl_easy_strerror(rc));
        return 1;
    }
    return 0;
}
