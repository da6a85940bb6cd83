/*
 * Turns the raw arguments of a batch run into what the run needs: definition, output, mode and
 * perhaps a mail list, then a stamped output name and the user implied by the definition. The
 * functions share no state and work from their parameters alone. A layout that does not fit is
 * reported by ok staying false, and the definition may already be filled by then, so ok must be
 * tested first. Taking the user from the definition shortens the caller's string when it carries a
 * user prefix.
 */
#include "server/batch_form.h"

#include <cstdio>

BatchArguments batch_arguments(const std::vector<std::string>& args) {
    BatchArguments out;
    const size_t n = args.size();
    if (n < 5) return out;
    const std::string& def = args[2];

    // A definition quoted as one argument.
    auto unquote = [](const std::string& text) {
        if (text.empty() || text[0] != '"') return text;
        size_t close = text.find('"', 1);
        return text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    };

    if (n == 5) {
        out.definition = unquote(def);
        out.output = args[3];
        out.mode = args[4];
        out.ok = true;
        return out;
    }
    // The test for a quote separates two layouts of equal length: after the first two arguments,
    // the four arguments "a, b", output and mode also make six, and must go on to the joining code
    // below.
    if (n == 6 && def.find('"') == std::string::npos) {
        out.definition = def;
        out.output = args[3];
        out.mode = args[4];
        out.has_mail = true;
        out.mail_list = args[5];
        out.run_nothing = out.mail_list.find(';') != std::string::npos;
        out.ok = true;
        return out;
    }

    // A quoted definition split over several arguments.
    if (def.empty() || def[0] != '"') return out;
    size_t next;
    size_t close = def.find('"', 1);
    if (close != std::string::npos) {
        // Quoted as one argument and followed by a mail list.
        out.definition = def.substr(1, close - 1);
        next = 3;
    } else {
        out.definition = def.substr(1);
        next = 3;
        bool closed = false;
        while (next < n) {
            const std::string& part = args[next++];
            size_t q = part.find('"');
            out.definition += ' ';
            // Text after the closing quote is dropped, and without a quote the whole part is
            // taken. The parts "my, sales and rep" give my sales rep.
            out.definition += part.substr(0, q);
            if (q != std::string::npos) {
                closed = true;
                break;
            }
        }
        if (!closed) return out;
    }
    size_t rest = n - next;
    if (rest != 2 && rest != 3) return out;
    out.output = args[next];
    out.mode = args[next + 1];
    if (rest == 3) {
        out.has_mail = true;
        out.mail_list = args[next + 2];
    }
    out.ok = true;
    return out;
}

std::string batch_output_name(std::string_view argument, int rpt_compatibility, const std::tm& now) {
    std::string name(argument);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    size_t blank = name.find(' ');
    if (blank != std::string::npos) name.resize(blank);

    const int year = now.tm_year + 1900, month = now.tm_mon + 1, day = now.tm_mday;
    char stamp[64];
    if (rpt_compatibility & 2) {
        static const char* const markers[] = {"_$DATE$", "_$TIME$", "_$DATE_TIME$"};
        // Markers are tried in array order, whatever their place in the name. _$DATE$ does not
        // occur inside _$DATE_TIME$, so the short marker cannot shadow the long one.
        for (int i = 0; i < 3; ++i) {
            size_t at = name.find(markers[i]);
            if (at == std::string::npos) continue;
            name.resize(at);
            if (i == 0)
                std::snprintf(stamp, sizeof stamp, "_%d%02d%02d", year, month, day);
            else if (i == 1)
                std::snprintf(stamp, sizeof stamp, "_%02d%02d%02d", now.tm_hour, now.tm_min, now.tm_sec);
            else
                std::snprintf(stamp, sizeof stamp, "_%d%02d%02d_%02d%02d%02d", year, month, day, now.tm_hour,
                              now.tm_min, now.tm_sec);
            name += stamp;
            break;
        }
    } else {
        std::snprintf(stamp, sizeof stamp, "__%02d-%02d-%d", month, day, year);
        name += stamp;
    }
    if (name.size() > 127) name.resize(127);
    return name;
}

BatchUser batch_definition_user(std::string& definition) {
    BatchUser out;
    size_t mark = definition.find("#~");
    if (mark != std::string::npos) {
        out.prefix_user = definition.substr(0, mark);
        definition.erase(0, mark + 2);
    }
    if (definition.empty() || definition[0] == '/' || definition[0] == '\\') return out;
    std::string_view rest = definition;
    if (rest.substr(0, 4) == "img=") rest.remove_prefix(4);
    size_t sep = rest.find('/');
    // The backslash is tried only when there is no slash at all: a\b/c gives a\b.
    if (sep == std::string_view::npos) sep = rest.find('\\');
    if (sep != std::string_view::npos) out.path_user = std::string(rest.substr(0, sep));
    return out;
}
