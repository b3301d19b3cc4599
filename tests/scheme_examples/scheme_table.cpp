/*
 * Turns the scheme tables of a Markdown text into Row records. ReadRows picks the table lines out
 * of one section and cuts them into cells, and ParseNeeds reads the third cell item by item into
 * settings, groups, a refusal, failing areas and notes. The helpers report bad text by throwing
 * Fault, which ParseNeeds catches and stores in row.error, so one unreadable row does not stop the
 * rows after it. Items are read from left to right, and some are accepted only in a certain place,
 * such as a refusal before its "settings used" list.
 */
#include "scheme_table.h"

#include <cctype>
#include <sstream>
#include <stdexcept>

namespace schemetable {

namespace {

constexpr std::uint32_t kUnused = 0xFFFFFFFF;

struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string Trim(const std::string& s)
{
    std::size_t a = 0, b = s.size();
    // The cast matters because isspace is undefined for negative char values. Blank text ends with
    // a == b and gives an empty string.
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

bool StartsWith(const std::string& s, const std::string& p)
{
    // compare clamps the count to the length of s, so a string shorter than the prefix is simply
    // unequal.
    return s.compare(0, p.size(), p) == 0;
}

bool EndsWith(const std::string& s, const std::string& p)
{
    // The length test must come first, or the unsigned subtraction would wrap.
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// Splits at `sep` outside parentheses and quotes.
std::vector<std::string> SplitTop(const std::string& s, const std::string& sep)
{
    std::vector<std::string> out;
    int depth = 0;
    bool quoted = false;
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Parentheses inside quotes are not counted, so a quoted text may hold an unpaired one.
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '(')
            ++depth;
        else if (!quoted && c == ')')
            --depth;
        else if (!quoted && depth == 0 && s.compare(i, sep.size(), sep) == 0) {
            out.push_back(Trim(s.substr(from, i - from)));
            from = i + sep.size();
            // The loop's ++i then lands on the first character after the separator. Two separators
            // in a row give an empty piece, which is kept for the caller to judge.
            i = from - 1;
        }
    }
    // An unclosed parenthesis or quote would otherwise hide every later separator and merge the
    // remaining items into one.
    if (depth != 0 || quoted)
        throw Fault("unbalanced parentheses or quotes");
    out.push_back(Trim(s.substr(from)));
    return out;
}

std::uint32_t Number(const std::string& text)
{
    const std::string t = Trim(text);
    std::size_t used = 0;
    unsigned long long v = 0;
    try {
        // The base is always explicit, so a leading zero does not mean octal: "010" is 10 and
        // "0x10" is 16.
        v = std::stoull(t, &used, StartsWith(t, "0x") || StartsWith(t, "0X") ? 16 : 10);
    } catch (const std::exception&) {
        used = 0;
    }
    // The whole text must be consumed: "12ab" stops with used = 2 of 4, "yes" arrives with used =
    // 0, and "0x100000000" parses but exceeds 32 bits. Empty text needs its own test because there
    // used equals the size.
    if (t.empty() || used != t.size() || v > 0xFFFFFFFFull)
        throw Fault("not a 32-bit number: '" + t + "'");
    return static_cast<std::uint32_t>(v);
}

// The quoted text at the start of s; `rest` gets what follows it.
std::string Quoted(const std::string& s, std::string& rest)
{
    if (s.empty() || s[0] != '"')
        throw Fault("expected a quoted text: '" + s + "'");
    // There is no escape for a quote: the text ends at the next one.
    const std::size_t end = s.find('"', 1);
    if (end == std::string::npos)
        throw Fault("unterminated quote: '" + s + "'");
    rest = Trim(s.substr(end + 1));
    return s.substr(1, end - 1);
}

bool IsDigits(const std::string& s)
{
    // Empty text is not a number, so a range with a missing end, such as "1..", is not taken as
    // one.
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::uint32_t UnusedValue(const std::string& field)
{
    // The names must match exactly. Any other field, such as Length, is 0 when unused.
    return field == "Start" || field == "End" || field == "Physical Start" || field == "Attribute" ? kUnused : 0;
}

// "PREFIX a..b F1/F2" with its values "(n: F1 v, F2 v; ...; the others unused)".
void ParseGroups(Row& row, const std::string& pattern, const std::string& values)
{
    // The numbers are the first word of digits (or a..b) after a space.
    std::istringstream words(pattern);
    std::string word, prefix;
    std::uint32_t lo = 0, hi = 0;
    bool found = false;
    std::string fields_text;
    // "QMP Partition 1..16 Start/End/Length" gives the prefix "QMP Partition", lo 1, hi 16 and the
    // field text "Start/End/Length". A single number sets lo and hi alike. Later words all belong
    // to the fields, so a field name may contain spaces.
    while (words >> word) {
        if (!found) {
            const std::size_t dots = word.find("..");
            const std::string a = dots == std::string::npos ? word : word.substr(0, dots);
            const std::string b = dots == std::string::npos ? word : word.substr(dots + 2);
            if (IsDigits(a) && IsDigits(b) && !prefix.empty()) {
                lo = Number(a);
                hi = Number(b);
                found = true;
                continue;
            }
            prefix += (prefix.empty() ? "" : " ") + word;
        } else {
            fields_text += (fields_text.empty() ? "" : " ") + word;
        }
    }
    if (!found || fields_text.empty() || hi < lo)
        throw Fault("numbered settings without numbers or fields: '" + pattern + "'");
    std::vector<std::string> fields;
    for (const std::string& f : SplitTop(fields_text, "/"))
        fields.push_back(f);

    // Values by number, then by field, for the numbers the row lists. With no value list at all it
    // stays empty and every number of the range comes out unused.
    std::map<std::uint32_t, std::map<std::string, std::uint32_t>> given;
    bool others_unused = false;
    if (!values.empty()) {
        if (values.front() != '(' || values.back() != ')')
            throw Fault("expected the values in parentheses: '" + values + "'");
        // ParseNeeds split at the same "; " but kept this list whole because it stood in
        // parentheses. Removing the outer pair brings its entries to the top level.
        for (const std::string& entry : SplitTop(values.substr(1, values.size() - 2), "; ")) {
            if (entry == "the others unused") {
                others_unused = true;
                continue;
            }
            const std::size_t colon = entry.find(": ");
            if (colon == std::string::npos)
                throw Fault("expected 'n: Field value, ...': '" + entry + "'");
            const std::uint32_t n = Number(entry.substr(0, colon));
            if (n < lo || n > hi || given.count(n))
                throw Fault("number " + std::to_string(n) + " outside " + pattern + " or given twice");
            for (const std::string& fv : SplitTop(entry.substr(colon + 2), ", ")) {
                // The last space divides name from value, since names may have spaces: "Physical
                // Start 4" is the field "Physical Start" with 4.
                const std::size_t space = fv.rfind(' ');
                if (space == std::string::npos)
                    throw Fault("expected 'Field value': '" + fv + "'");
                const std::string field = fv.substr(0, space);
                bool known = false;
                for (const std::string& f : fields)
                    known |= f == field;
                if (!known)
                    throw Fault("field '" + field + "' is not one of " + fields_text);
                given[n][field] = Number(fv.substr(space + 1));
            }
            // Each name was checked against the fields above, so equal counts mean that none is
            // missing. The at() below relies on this.
            if (given[n].size() != fields.size())
                throw Fault("number " + std::to_string(n) + " does not give every field of " + fields_text);
        }
    }
    if (!values.empty() && !others_unused && given.size() != hi - lo + 1)
        throw Fault("not every number of " + pattern + " has its values, nor are the others unused");
    // Every number of the range is written out, unused ones too, in number order and then in the
    // field order of the pattern. The same values go to row.settings as full names such as "MP BBT
    // Partition 2 Start" and to row.groups by field.
    for (std::uint32_t n = lo; n <= hi; ++n) {
        Group g;
        g.prefix = prefix;
        g.number = n;
        const auto it = given.find(n);
        g.used = it != given.end();
        for (const std::string& f : fields) {
            const std::uint32_t v = g.used ? it->second.at(f) : UnusedValue(f);
            g.fields[f] = v;
            row.settings.push_back({prefix + " " + std::to_string(n) + " " + f, v});
        }
        row.groups.push_back(g);
    }
}

// The settings of a list ("; " already split): each "Name" = v or a group.
void ParseSetting(Row& row, const std::string& item)
{
    std::string rest;
    const std::string name = Quoted(item, rest);
    // "= " after the name marks a single setting; anything else, even nothing, is read as a
    // numbered group.
    if (StartsWith(rest, "= ")) {
        row.settings.push_back({name, Number(rest.substr(2))});
        return;
    }
    ParseGroups(row, name, rest);
}

}  // namespace

// Results are appended to the row's lists, so the caller should pass a fresh Row. After a fault,
// the row keeps what was read before it.
void ParseNeeds(Row& row)
{
    try {
        std::string needs = row.needs;
        const std::string own = " (and an image in its own form, see below)";
        // This ending is attached without a "; ", so it has to come off before the split or it
        // would spoil the last item.
        if (EndsWith(needs, own)) {
            row.own_form = true;
            needs = needs.substr(0, needs.size() - own.size());
        }
        std::vector<std::string> items = SplitTop(needs, "; ");
        for (std::size_t k = 0; k < items.size(); ++k) {
            const std::string& item = items[k];
            // Also protects the item[0] tests further down. An empty column ends here too, because
            // SplitTop returns one empty piece for it.
            if (item.empty())
                throw Fault("an empty item");
            if (item == "nothing beyond its identifier") {
                if (k != 0)
                    throw Fault("'nothing beyond its identifier' after other items");
                continue;
            }
            if (StartsWith(item, "refuses this device")) {
                if (k != 0)
                    throw Fault("a refusal after other items");
                std::string rest = item.substr(std::string("refuses this device").size());
                if (StartsWith(rest, ": ")) {
                    std::string after;
                    row.refusal = Quoted(rest.substr(2), after);
                    if (!after.empty())
                        throw Fault("text after the refusal's error: '" + after + "'");
                } else {
                    // For " (why): error 40 without a text" the marker is found at 5 and is 9
                    // characters long, so the number starts at 14. The text has 31 characters and
                    // the tail 15, which leaves 2 for "40".
                    const std::size_t at = rest.find("): error ");
                    const std::string tail = " without a text";
                    if (!StartsWith(rest, " (") || at == std::string::npos || !EndsWith(rest, tail))
                        throw Fault("expected 'refuses this device: \"text\"' or '(why): error N without a text'");
                    row.refusal_code = Number(
                        rest.substr(at + 9, rest.size() - tail.size() - (at + 9)));
                }
                continue;
            }
            // Only the first setting carries this lead-in; the refusal must already have been read
            // for Refuses() to hold.
            if (StartsWith(item, "settings used: ")) {
                if (!row.Refuses())
                    throw Fault("'settings used' of a scheme that does not refuse this device");
                ParseSetting(row, item.substr(15));
                continue;
            }
            if (StartsWith(item, "a MediaTek image in its own form")) {
                row.mediatek = true;
                continue;
            }
            if (item == "devices without bad blocks") {
                row.no_bad_blocks = true;
                continue;
            }
            const std::string socket = "a socket with a bad block in ";
            if (StartsWith(item, socket)) {
                // Once the opening words match, the item must be complete; it does not fall
                // through to become a note.
                const std::size_t at = item.find(" fails with ");
                if (at == std::string::npos)
                    throw Fault("expected 'a socket with a bad block in AREA fails with \"text\"'");
                std::string after;
                FailingArea f;
                f.area = item.substr(socket.size(), at - socket.size());
                f.text = Quoted(item.substr(at + 12), after);
                if (!after.empty())
                    throw Fault("text after a failing socket's line: '" + after + "'");
                row.failing.push_back(f);
                continue;
            }
            const std::string left = "a bad block in ";
            if (StartsWith(item, left)) {
                const std::size_t at = item.find(" is left out: ");
                // The reason must be present, but only the area is kept.
                if (at == std::string::npos || at + 14 == item.size())
                    throw Fault("expected 'a bad block in AREA is left out: why'");
                row.left_out.push_back(item.substr(left.size(), at - left.size()));
                continue;
            }
            if (item[0] == '"') {
                // "settings used" lists go on after their first item.
                ParseSetting(row, item);
                continue;
            }
            // Takes whatever lower-case text is left, so each fixed phrase has to be tested above
            // this point or it would end up as a note.
            if (std::islower(static_cast<unsigned char>(item[0]))) {
                row.notes.push_back(item);
                continue;
            }
            // An unquoted name such as "Disable Super-Boost = 1" ends here.
            throw Fault("cannot read '" + item + "'");
        }
    } catch (const Fault& f) {
        row.error = f.what();
    }
}

std::vector<Row> ReadRows(const std::string& markdown)
{
    std::vector<Row> rows;
    std::istringstream in(markdown);
    std::string line;
    bool inside = false;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Deeper headings such as "### " do not match, so tables below them still belong to the
        // section. The next "## " heading closes it.
        if (StartsWith(line, "## ")) {
            inside = line == "## Example jobs by scheme family";
            continue;
        }
        if (!inside || !StartsWith(line, "| "))
            continue;
        std::vector<std::string> cells;
        std::size_t from = 1;
        // Each cell ends at " |", and the search resumes behind the bar. In "| 1 | Skip |" the
        // first bar is found at 3, giving "1", and the next search starts at 5. This split ignores
        // quotes.
        for (std::size_t bar; (bar = line.find(" |", from)) != std::string::npos; from = bar + 2)
            cells.push_back(Trim(line.substr(from, bar - from)));
        if (cells.empty() || !IsDigits(cells[0]))
            continue;  // a header or its rule
        Row row;
        row.line = number;
        row.id = static_cast<std::uint32_t>(std::stoul(cells[0]));
        // A row with a wrong cell count is still returned, with its error and line number, so that
        // the caller can report it.
        if (cells.size() != 3) {
            row.error = "expected three cells";
        } else {
            row.scheme = cells[1];
            row.needs = cells[2];
            ParseNeeds(row);
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace schemetable
