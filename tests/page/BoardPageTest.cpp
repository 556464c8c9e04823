// The verified board's JSON and HTML rendered from hand-made store pages: parameters, escaping,
// pagination, the around view, and the page's headers.
#include "BoardPage.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace {

using namespace scores;
using namespace scores::page;

// The request always comes from loopback and asks for "/". A test picks the rules it checks by
// calling parseJsonQuery or parsePageQuery, not by the path.
http::Request request(std::vector<std::pair<std::string, std::string>> params) {
    return {"GET", "/", std::move(params), "127.0.0.1"};
}

// "d7": appended, since GCC 12 warns falsely on "d" + std::to_string(i)
std::string numbered(const char* prefix, size_t i) {
    std::string s = prefix;
    s += std::to_string(i);
    return s;
}

// 2026-12-31T20:00:00Z
constexpr int64_t kT = 1798747200000;

// A view of the all-time board, since the period is left at its default. `next` is the cursor of
// the page after this one, and `cursor` is the one this page was itself reached with; both empty
// makes a board that fits on a single page.
View topView(std::vector<RankedRow> rows, std::string next = "", std::string cursor = "") {
    View v;
    v.query.game = "33";
    v.query.cursor = std::move(cursor);
    // Counted before the rows are moved out on the next line; after the move the vector could no
    // longer give the total.
    v.board.total = int64_t(rows.size());
    v.board.rows = std::move(rows);
    v.board.next = std::move(next);
    return v;
}

// The text between the first `open` at or after `from` and the next `close`.
std::string between(const std::string& s, const std::string& open, const std::string& close,
                    size_t from = 0) {
    // A missing `open` gives "", the same as an empty match, so callers that care assert on it
    // first. A missing `close` gives the rest of the text: the count wraps to a huge number and
    // substr stops at the end.
    auto a = s.find(open, from);
    if (a == std::string::npos) return "";
    a += open.size();
    return s.substr(a, s.find(close, a) - a);
}

TEST(BoardQuery, ParametersAreCheckedAndDefaulted) {
    std::string why;
    // The second argument is the game used when the request names none. With no parameters at all
    // the query is the first page of that game's all-time board at the largest size, and a radius
    // of 0 means no around view.
    auto q = parseJsonQuery(request({}), "33", why);
    ASSERT_TRUE(q) << why;
    EXPECT_EQ(q->game, "33");
    EXPECT_EQ(q->period, Period::All);
    EXPECT_EQ(q->limit, kMaxLimit);
    EXPECT_EQ(q->radius(), 0);

    // A cursor is three parts joined by dots: two numbers and a run of hex digits. The limit of
    // 100 is the highest accepted; 101 is refused further down.
    q = parseJsonQuery(
        request({{"gameid", "g-2"}, {"period", "week"}, {"cursor", "3.17.616263"}, {"limit", "100"}}), "33",
        why);
    ASSERT_TRUE(q) << why;
    EXPECT_EQ(q->game, "g-2");
    EXPECT_EQ(q->period, Period::Week);
    EXPECT_EQ(q->cursor, "3.17.616263");
    EXPECT_EQ(q->limit, 100);

    // In an around view the limit counts the device's own row too, so 21 gives (21 - 1) / 2 = 10
    // rows on either side.
    q = parseJsonQuery(request({{"around", "0123abcd"}, {"limit", "21"}}), "33", why);
    ASSERT_TRUE(q) << why;
    EXPECT_EQ(q->around, "0123abcd");
    EXPECT_EQ(q->radius(), 10);
    // The page calls the parameter "device" where the JSON route says "around". A limit of 5 would
    // mean a radius of 2 there, but here it changes nothing.
    q = parsePageQuery(request({{"device", "0123abcd"}, {"limit", "5"}}), "33",
                       why); // the page's size is fixed
    ASSERT_TRUE(q) << why;
    EXPECT_EQ(q->radius(), kAroundRadius);
    q = parsePageQuery(request({{"device", " 0123abcd\n"}}), "33", why); // pasted
    ASSERT_TRUE(q) << why;
    EXPECT_EQ(q->around, "0123abcd");
    // A device of blanks only counts as no device, so the cursor beside it stays valid. A real
    // device together with a cursor is refused, as the last entry of the table below shows for
    // JSON.
    q = parsePageQuery(request({{"device", "  "}, {"cursor", "3.17.616263"}}), "33",
                       why); // the form sent empty
    ASSERT_TRUE(q) << why;
    EXPECT_EQ(q->around, "");
    EXPECT_EQ(q->cursor, "3.17.616263");

    // Each entry breaks one rule: the period is case-sensitive, the limit is a whole number from 1
    // to 100 (the long one does not fit in 32 bits either), an id may be neither empty nor too
    // long, and a cursor needs all three parts with hex digits in the last. The final entry has
    // two valid values that exclude each other, since a page is found either by cursor or around a
    // device.
    const std::vector<std::vector<std::pair<std::string, std::string>>> bad{
        {{"period", "month"}},
        {{"period", "ALL"}},
        {{"limit", "0"}},
        {{"limit", "101"}},
        {{"limit", "-1"}},
        {{"limit", "10x"}},
        {{"limit", ""}},
        {{"limit", "99999999999"}},
        {{"gameid", ""}},
        {{"gameid", "33' OR 1=1"}},
        {{"gameid", std::string(33, 'g')}},
        {{"cursor", std::string(kMaxCursor + 1, 'c')}},
        {{"cursor", "a b"}},
        {{"cursor", "3.17"}},
        {{"cursor", "3.17.6G"}},
        {{"cursor", "x.17.61"}},
        {{"cursor", std::string("a\nb")}},
        {{"around", ""}},
        {{"around", std::string(129, 'd')}},
        {{"around", "dev"}, {"cursor", "3.17.616263"}},
    };
    for (auto& params : bad) {
        // Cleared each time, or the reason left by the previous entry would satisfy the check that
        // this refusal gave one.
        why.clear();
        EXPECT_FALSE(parseJsonQuery(request(params), "33", why))
            << params.front().first << "=" << params.front().second;
        EXPECT_FALSE(why.empty());
    }
    // The page's parser has the same bounds on its own parameter names: 129 characters are too
    // many for a device, as they are for around.
    EXPECT_FALSE(parsePageQuery(request({{"device", std::string(129, 'd')}}), "33", why));
    EXPECT_FALSE(parsePageQuery(request({{"period", "<b>"}}), "33", why));
}

TEST(BoardJson, RowsCarryRankTagNameStarsAndTimeNeverTheDeviceId) {
    View v = topView({{"dev-a", "Ann", 42, 1, kT}, {"dev-b", "", 40, 2, kT + 1500}},
                     "40.1798747201500.6465762d62");
    auto j = boardJson(v);
    EXPECT_EQ(j["period"], "all");
    EXPECT_EQ(j["game"], "33");
    EXPECT_EQ(j["total"], 2);
    EXPECT_EQ(j["next"], "40.1798747201500.6465762d62");
    ASSERT_EQ(j["rows"].size(), 2u);
    EXPECT_EQ(j["rows"][0]["rank"], 1);
    EXPECT_EQ(j["rows"][0]["name"], "Ann");
    EXPECT_EQ(j["rows"][0]["stars"], 42);
    EXPECT_EQ(j["rows"][0]["reached"], "2026-12-31T20:00:00Z");
    // Milliseconds are cut off, not rounded: 20:00:01.500 is shown as 20:00:01.
    EXPECT_EQ(j["rows"][1]["reached"], "2026-12-31T20:00:01Z");
    EXPECT_EQ(j["rows"][1]["name"], "Guest");
    EXPECT_EQ(j["rows"][0]["me"], false);
    // Levels belong to one device, so the key is left out altogether unless the view is around a
    // device.
    EXPECT_FALSE(j.contains("levels"));
    // A short tag of a digest: the same for the same device, never the id itself.
    std::string tag = j["rows"][0]["device"];
    EXPECT_EQ(tag.size(), 8u);
    EXPECT_EQ(tag, deviceTag("dev-a"));
    EXPECT_NE(tag, deviceTag("dev-b"));
    EXPECT_EQ(j.dump().find("dev-a"), std::string::npos);

    // The same rows again, now seen from dev-b: only its row may be marked as the visitor's own.
    v.query.around = "dev-b";
    v.query.period = Period::Week;
    // Given out of order on purpose. The levels must come out as 1, 2, 10, while plain string
    // order would put Level10 ahead of Level2. The second time is one day (86400000 ms) before kT,
    // and the third is 0, which is shown as an empty string instead of a date in 1970.
    v.levels = {{"Level10", 2, kT}, {"Level2", 3, kT - 86400000}, {"Level1", 1, 0}};
    j = boardJson(v);
    EXPECT_EQ(j["period"], "week");
    EXPECT_EQ(j["rows"][0]["me"], false);
    EXPECT_EQ(j["rows"][1]["me"], true);
    ASSERT_EQ(j["levels"].size(), 3u);
    EXPECT_EQ(j["levels"][0]["scene"], "Level1");
    EXPECT_EQ(j["levels"][0]["verified"], ""); // a time not known
    EXPECT_EQ(j["levels"][1]["scene"], "Level2");
    EXPECT_EQ(j["levels"][1]["verified"], "2026-12-30T20:00:00Z");
    EXPECT_EQ(j["levels"][2]["scene"], "Level10");
    EXPECT_EQ(j["levels"][2]["stars"], 2);
}

TEST(BoardHtml, EveryNameAndEchoedValueIsTextNeverMarkup) {
    // Markup that stands alone, markup that first closes a double-quoted or a single-quoted
    // attribute, text that already looks escaped, and text beyond ASCII that must pass unharmed.
    const std::vector<std::string> names{
        "<script>document.title='pwned'</script>",
        "\"><img src=x onerror=alert(1)>",
        "'><svg onload=alert(1)>",
        "&lt;already&gt; &amp;",
        "Zoë 🏹 弓",
    };
    std::vector<RankedRow> rows;
    for (size_t i = 0; i < names.size(); ++i)
        rows.push_back({numbered("d", i), names[i], 10 - int64_t(i), int64_t(i + 1), kT});
    // Values a visitor typed come back in the form, the links and the next cursor.
    View v = topView(rows, "c\"><script>n</script>");
    v.query.around = "\"><script>alert(2)</script>";
    v.levels = {{"<i>Level1</i>", 3, kT}};
    std::string html = renderPage(v);
    // The last needle ends in a raw ">". Escaped text still holds onerror=alert(1), but with &gt;
    // after it, so only real markup matches.
    for (const char* markup : {"<script", "<img", "<svg", "<i>", "onerror=alert(1)>"})
        EXPECT_EQ(html.find(markup), std::string::npos) << markup << " in\n" << html;
    size_t at = 0;
    for (auto& n : names) {
        // The search starts at the previous cell and `at` is then moved one past the new cell's
        // start, so the names are compared in row order and no cell is read twice.
        at = html.find("<td class=\"name\">", at);
        ASSERT_NE(at, std::string::npos);
        // The expected text comes from escapeHtml itself, so this shows only that the page uses
        // it. The literal strings further down pin what it produces.
        EXPECT_EQ(between(html, "<td class=\"name\">", "</td>", at), escapeHtml(n));
        ++at;
    }
    EXPECT_NE(html.find("&amp;lt;already&amp;gt; &amp;amp;"), std::string::npos); // escaped once, as typed
    EXPECT_NE(html.find("value=\"&quot;&gt;&lt;script&gt;alert(2)&lt;/script&gt;\""), std::string::npos);
    EXPECT_NE(html.find("<td class=\"scene\">&lt;i&gt;Level1&lt;/i&gt;</td>"), std::string::npos);
    // In a link a value is one query value: & = and quotes cannot end it early.
    View w = topView(rows, "a&b=c\"d");
    // This view has no device, because an around page carries no next link. The value is
    // percent-encoded first (& is %26, = is %3D, a quote is %22), and the separators between
    // parameters are then written as &amp; for the attribute.
    EXPECT_NE(renderPage(w).find("href=\"/?gameid=33&amp;period=all&amp;cursor=a%26b%3Dc%22d\""),
              std::string::npos);
    // The message of an error page may repeat what the visitor sent, so it is escaped like a name.
    std::string error = renderError(400, "<b>bad</b> \"x\"");
    EXPECT_EQ(error.find("<b>"), std::string::npos);
    EXPECT_NE(error.find("&lt;b&gt;bad&lt;/b&gt; &quot;x&quot;"), std::string::npos);
    EXPECT_EQ(escapeHtml("&<>\"'a"), "&amp;&lt;&gt;&quot;&#39;a");
    // Each bad byte becomes one replacement character: one for C0, then two for the three-byte
    // sequence cut short at the end. The "<" after C0 must not be swallowed as its second byte, or
    // it would escape the escaping.
    EXPECT_EQ(escapeHtml("a\xC0<\xE2\x82"), "a\uFFFD&lt;\uFFFD\uFFFD"); // malformed bytes from an old store
}

TEST(BoardHtml, PaginationPeriodSwitchAndTheAroundView) {
    std::vector<RankedRow> rows;
    // Ranks 1 to 3 with 9, 8 and 7 stars, reached one second apart, so row 2 can be checked below
    // as 8 stars at 20:00:02.
    for (int i = 1; i <= 3; ++i)
        rows.push_back({numbered("d", size_t(i)), numbered("P", size_t(i)), 10 - i, i, kT + i * 1000});
    std::string first = renderPage(topView(rows, "7.123.6433"));
    EXPECT_NE(first.find("<a rel=\"next\" href=\"/?gameid=33&amp;period=all&amp;cursor=7.123.6433\">"),
              std::string::npos);
    EXPECT_EQ(first.find(">Top 100<"), std::string::npos); // already the top
    EXPECT_NE(
        first.find("<a class=\"on\" aria-current=\"page\" href=\"/?gameid=33&amp;period=all\">All time</a>"),
        std::string::npos);
    // Searched as one unbroken string, which fixes the order of the columns and not only their
    // contents.
    EXPECT_NE(
        first.find(
            "<td class=\"rank\">2</td><td class=\"name\">P2</td><td class=\"device\">" + deviceTag("d2") +
            "</td><td class=\"stars\">8</td><td class=\"time\"><time datetime=\"2026-12-31T20:00:02Z\">"),
        std::string::npos);

    // The last page: it was reached by a cursor and has none to hand on, so the next link goes and
    // the way back to the top appears.
    View last = topView(rows, "", "7.123.6433");
    last.query.period = Period::Week;
    std::string end = renderPage(last);
    EXPECT_EQ(end.find("rel=\"next\""), std::string::npos);
    // The link to the top keeps the game and the period but drops the cursor; with the cursor it
    // would lead back to this same page.
    EXPECT_NE(end.find("href=\"/?gameid=33&amp;period=week\">Top 100</a>"), std::string::npos);
    EXPECT_NE(
        end.find("<a class=\"on\" aria-current=\"page\" href=\"/?gameid=33&amp;period=week\">This week</a>"),
        std::string::npos);
    // A submitted GET form sends only its own fields, so the period has to travel as a hidden one
    // or a search from the weekly board would land on the all-time board.
    EXPECT_NE(end.find("<input type=\"hidden\" name=\"period\" value=\"week\">"), std::string::npos);

    // A next cursor is set here and must be ignored: the around view is a window on the board, not
    // a page in the sequence.
    View around = topView(rows, "7.123.6433");
    around.query.around = "d2";
    around.levels = {{"Level1", 3, kT}};
    std::string mine = renderPage(around);
    EXPECT_EQ(mine.find("rel=\"next\""), std::string::npos);
    // Comparing positions ties the first highlighted row to rank 2, and find meeting rfind rules
    // out a second one.
    EXPECT_EQ(mine.find("<tr class=\"row me\">"),
              mine.find("<tr class=\"row me\"><td class=\"rank\">2</td>"));
    EXPECT_EQ(mine.find("<tr class=\"row me\">"), mine.rfind("<tr class=\"row me\">"));
    // Switching the period keeps the device, so the visitor stays on their own row.
    EXPECT_NE(mine.find("href=\"/?gameid=33&amp;period=week&amp;device=d2\">This week</a>"),
              std::string::npos);
    EXPECT_NE(mine.find("<td class=\"scene\">Level1</td><td class=\"stars\">3</td>"), std::string::npos);

    // An empty result has different texts: one for a device that is not on the board, one for its
    // empty level list, and one for a board that nobody is on.
    View absent = topView({});
    absent.query.around = "nobody";
    EXPECT_NE(renderPage(absent).find("not on the all-time board"), std::string::npos);
    EXPECT_NE(renderPage(absent).find("No verified level yet"), std::string::npos);
    EXPECT_NE(renderPage(topView({})).find("No verified stars yet"), std::string::npos);
}

TEST(BoardHtml, ThePolicyAllowsExactlyThePagesOwnStyle) {
    std::string html = renderPage(topView({{"d", "A", 1, 1, kT}}));
    // The browser hashes exactly the bytes between the tags, so a single changed space in the
    // style needs a new hash in the policy.
    std::string style = between(html, "<style>", "</style>");
    ASSERT_FALSE(style.empty());
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(style.data(), style.size(), md, &n, EVP_sha256(), nullptr);
    // The 32 bytes of a SHA-256 digest make 44 base64 characters, and EVP_EncodeBlock writes a
    // closing NUL after them, so the buffer must hold at least 45. The call returns 44, and the
    // resize drops the rest.
    std::string b64(64, '\0');
    b64.resize(size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), md, int(n))));
    // The two iterators come from two calls, so pageHeaders must hand out the same container both
    // times.
    std::map<std::string, std::string> headers(pageHeaders().begin(), pageHeaders().end());
    EXPECT_EQ(headers["Content-Security-Policy"],
              "default-src 'none'; style-src 'sha256-" + b64 +
                  "'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'");
    EXPECT_EQ(headers["X-Content-Type-Options"], "nosniff");
    EXPECT_EQ(headers["Referrer-Policy"], "no-referrer");
    EXPECT_EQ(html.find(" style="), std::string::npos); // inline style attributes would be refused
    auto r = htmlResponse(200, html);
    EXPECT_EQ(r.contentType, "text/html; charset=utf-8");
}

TEST(BoardLimits, EachAddressHasItsOwnBucket) {
    // One token a second and room for two: both can be taken at once, and the third call is told
    // how many seconds to wait. That is at most 1, and slightly less once time has passed since
    // the first call. A return of 0 means go ahead.
    AddressBuckets b(1, 2);
    EXPECT_EQ(b.take("10.0.0.1"), 0);
    EXPECT_EQ(b.take("10.0.0.1"), 0);
    double wait = b.take("10.0.0.1");
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 1);
    EXPECT_EQ(b.take("10.0.0.2"), 0);
    // A rate of 0 turns the limit off; otherwise the second of these calls would have to wait, as
    // there is room for one token only.
    AddressBuckets off(0, 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(off.take("10.0.0.1"), 0);
}

} // namespace
