// The pieces under TPOP: server fields, reply lines, counts, capabilities.
#include "pop/pop3Protocol.h"
#include "pop/MailProxy.h"
#include "pop/pop3Address.h"

#include <QtCore/QMap>
#include <gtest/gtest.h>

namespace {

struct AddressCase {
    const char* field;
    const char* host; // nullptr: the field is refused
    int port;
    bool tls;
    bool plain = false;
};

class Pop3AddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(Pop3AddressTest, Parses) {
    const auto& c = GetParam();
    const Pop3Address a = parsePop3Address(QString::fromUtf8(c.field), 110);
    if (!c.host) {
        EXPECT_FALSE(a.ok()) << c.field;
        // The field may hold a password: its text is never repeated.
        EXPECT_FALSE(a.error.contains(QStringLiteral("S3cretPW"))) << a.error.toStdString();
        return;
    }
    ASSERT_TRUE(a.ok()) << a.error.toStdString();
    EXPECT_EQ(a.host, QString::fromUtf8(c.host));
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.implicitTls, c.tls);
    EXPECT_EQ(a.plainAllowed, c.plain);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Pop3AddressTest,
    ::testing::Values(
        AddressCase{"mail.example.org", "mail.example.org", 110, false},
        AddressCase{"  mail.example.org  ", "mail.example.org", 110, false},
        AddressCase{"127.0.0.1:2110", "127.0.0.1", 2110, false},
        AddressCase{"mail.example.org:995", "mail.example.org", 995, true},
        AddressCase{"[::1]:1100", "::1", 1100, false}, AddressCase{"[::1]", "::1", 110, false},
        AddressCase{"::1", "::1", 110, false},
        AddressCase{"pop3s://mail.example.org", "mail.example.org", 995, true},
        AddressCase{"POP3S://mail.example.org:9995/", "mail.example.org", 9995, true},
        AddressCase{"pop3://mail.example.org", "mail.example.org", 110, false},
        AddressCase{"pop3://[::1]:995", "::1", 995, true},
        AddressCase{"pop3+plain://mail.example.org", "mail.example.org", 110, false, true},
        AddressCase{"POP3+PLAIN://mail.example.org:995", "mail.example.org", 995, false, true},
        AddressCase{"bücher.example", "bücher.example", 110, false},
        AddressCase{"", nullptr, 0, false}, AddressCase{"mail example", nullptr, 0, false},
        AddressCase{"host:0", nullptr, 0, false}, AddressCase{"host:65536", nullptr, 0, false},
        AddressCase{"host:+110", nullptr, 0, false}, AddressCase{"host:", nullptr, 0, false},
        AddressCase{"[::1", nullptr, 0, false},
        AddressCase{"[mail.example.org]:110", nullptr, 0, false},
        AddressCase{"imap://host", nullptr, 0, false},
        AddressCase{"pop3://user@host", nullptr, 0, false},
        AddressCase{"pop3://u:S3cretPW@mail.example.org", nullptr, 0, false},
        AddressCase{"S3cretPW example", nullptr, 0, false},
        AddressCase{"host/path", nullptr, 0, false}, AddressCase{"1:2:3", nullptr, 0, false}));

TEST(Pop3Reply, OnlyExactIndicatorsCount) {
    EXPECT_EQ(parsePop3Reply("+OK").kind, Pop3Reply::Ok);
    EXPECT_EQ(parsePop3Reply("+OK 2 200").text, "2 200");
    EXPECT_EQ(parsePop3Reply("-ERR").kind, Pop3Reply::Err);
    EXPECT_EQ(parsePop3Reply("-ERR [sys/temp] later").code, "SYS/TEMP");
    EXPECT_EQ(parsePop3Reply("-ERR no code").code, "");
    EXPECT_EQ(parsePop3Reply("+ ").kind, Pop3Reply::Continue);
    EXPECT_EQ(parsePop3Reply("+").kind, Pop3Reply::Continue);
    for (const char* bad : {"+OKAY", "+ok", "+ERR x", "-ER", "-ERROR", "OK", "", " +OK"})
        EXPECT_EQ(parsePop3Reply(bad).kind, Pop3Reply::Invalid) << bad;
}

TEST(Pop3Stat, CountMustBeAnUnsignedThirtyOneBitNumber) {
    EXPECT_EQ(parseStatCount("0 0"), 0);
    EXPECT_EQ(parseStatCount("1000 123456"), 1000);
    EXPECT_EQ(parseStatCount("7"), 7);
    EXPECT_EQ(parseStatCount("2147483647 1"), 2147483647);
    for (const char* bad :
         {"", "abc", "-1 0", "2147483648 1", "99999999999999999999", "3x 1", " 3 1", "+3"})
        EXPECT_FALSE(parseStatCount(bad).has_value()) << bad;
}

TEST(Pop3LineReader, SplitsBoundsAndRejectsNul) {
    Pop3LineReader reader;
    QByteArray line;
    reader.append("+OK a\r\n+OK b\n+OK");
    ASSERT_EQ(reader.next(line), Pop3LineReader::Result::Line);
    EXPECT_EQ(line, "+OK a");
    ASSERT_EQ(reader.next(line), Pop3LineReader::Result::Line);
    EXPECT_EQ(line, "+OK b");
    EXPECT_EQ(reader.next(line), Pop3LineReader::Result::NeedMore);
    reader.append(" c\r\n");
    ASSERT_EQ(reader.next(line), Pop3LineReader::Result::Line);
    EXPECT_EQ(line, "+OK c");

    Pop3LineReader longOne;
    longOne.append(QByteArray(Pop3LineReader::maxLine + 1, 'x'));
    EXPECT_EQ(longOne.next(line), Pop3LineReader::Result::TooLong);

    Pop3LineReader atLimit;
    atLimit.append(QByteArray(Pop3LineReader::maxLine, 'x') + "\n");
    EXPECT_EQ(atLimit.next(line), Pop3LineReader::Result::Line);

    Pop3LineReader nul;
    nul.append(QByteArray("+OK \0\r\n", 7));
    EXPECT_EQ(nul.next(line), Pop3LineReader::Result::Nul);
}

TEST(Pop3Capabilities, NamesAndSaslMechanisms) {
    Pop3Capabilities caps;
    caps.addLine("user");
    caps.addLine("SASL  PLAIN login");
    caps.addLine("IMPLEMENTATION Some Server");
    EXPECT_TRUE(caps.has("USER"));
    EXPECT_TRUE(caps.sasl.contains("PLAIN"));
    EXPECT_TRUE(caps.sasl.contains("LOGIN"));
    EXPECT_FALSE(caps.has("PIPELINING"));
}

TEST(Pop3Apop, TimestampOnlyWhenWellFormed) {
    EXPECT_EQ(apopTimestamp("POP3 ready <1896.697170952@dbc.mtview.ca.us>"),
              "<1896.697170952@dbc.mtview.ca.us>");
    EXPECT_EQ(apopTimestamp("ready"), "");
    EXPECT_EQ(apopTimestamp("ready <no-at-sign>"), "");
    EXPECT_EQ(apopTimestamp("ready <a b@c>"), "");
}

} // namespace

TEST(Pop3ServerText, ControlsAndReorderingMarksAreStripped) {
    EXPECT_EQ(printableServerText("ok \x1b[31mred\x07"), "ok [31mred");
    // U+202E, U+2066..U+2069, U+200E/U+200F and U+061C in UTF-8
    EXPECT_EQ(printableServerText("evil \xe2\x80\xae"
                                  "gnp.exe \xe2\x81\xa6"
                                  "a\xe2\x81\xa9\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c"
                                  "b"),
              QStringLiteral("evil gnp.exe ab"));
    EXPECT_EQ(printableServerText("gr\xc3\xbc\xc3\x9f"), QStringLiteral("grüß"));
}

// The mail proxy is read as curl reads it, never from http_proxy.
TEST(MailProxy, NamedAsCurlReadsItForMail) {
    struct Case {
        const char* name;
        QMap<QString, QString> environment;
        bool tls;
        MailProxy::Kind kind;
        const char* host = "";
        int port = 1080;
        const char* variable = "";
    };
    using K = MailProxy::Kind;
    const Case cases[] = {
        {"none", {}, false, K::None},
        {"http_proxy is for the web",
         {{"http_proxy", "http://p:3128"}, {"HTTP_PROXY", "p:1"}},
         false,
         K::None},
        {"pop3_proxy",
         {{"pop3_proxy", "socks5://p:1081"}},
         false,
         K::Socks5,
         "p",
         1081,
         "pop3_proxy"},
        {"lower case first",
         {{"POP3_PROXY", "socks5h://q"}, {"pop3_proxy", "socks5h://p"}},
         false,
         K::Socks5Named,
         "p",
         1080,
         "pop3_proxy"},
        {"upper case too",
         {{"POP3_PROXY", "socks5h://q"}},
         false,
         K::Socks5Named,
         "q",
         1080,
         "POP3_PROXY"},
        {"pop3s_proxy for TLS",
         {{"pop3_proxy", "p"}, {"pop3s_proxy", "http://s:8080"}},
         true,
         K::HttpConnect,
         "s",
         8080,
         "pop3s_proxy"},
        {"pop3_proxy is not for TLS",
         {{"pop3_proxy", "p"}, {"ALL_PROXY", "a:9"}},
         true,
         K::HttpConnect,
         "a",
         9,
         "ALL_PROXY"},
        {"no scheme means http",
         {{"all_proxy", "a"}},
         false,
         K::HttpConnect,
         "a",
         1080,
         "all_proxy"},
        {"no_proxy names the host",
         {{"all_proxy", "a"}, {"no_proxy", "x.org, mail.example.org"}},
         false,
         K::None},
        {"no_proxy names its domain",
         {{"all_proxy", "a"}, {"NO_PROXY", ".example.org"}},
         false,
         K::None},
        {"no_proxy star", {{"all_proxy", "a"}, {"no_proxy", "*"}}, false, K::None},
        {"another domain",
         {{"all_proxy", "a"}, {"no_proxy", "ample.org,mail"}},
         false,
         K::HttpConnect,
         "a",
         1080,
         "all_proxy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MailProxy proxy = mailProxyFor("mail.example.org", c.tls, [&](const char* name) {
            return c.environment.value(QLatin1String(name));
        });
        EXPECT_TRUE(proxy.error.isEmpty()) << proxy.error.toStdString();
        EXPECT_EQ(proxy.kind, c.kind);
        if (c.kind == K::None)
            continue;
        EXPECT_EQ(proxy.host, c.host);
        EXPECT_EQ(proxy.port, c.port);
        EXPECT_EQ(proxy.variable, c.variable);
    }
    // Schemes Qt cannot speak are refused by name; the value is never shown.
    for (const char* value : {"socks4://u:S3cretPW@p", "https://u:S3cretPW@p", "socks5://:99999"}) {
        const MailProxy proxy = mailProxyFor("h", false, [&](const char* name) {
            return QLatin1String(name) == "pop3_proxy" ? QString::fromLatin1(value) : QString();
        });
        EXPECT_FALSE(proxy.error.isEmpty()) << value;
        EXPECT_TRUE(proxy.error.contains("pop3_proxy"));
        EXPECT_FALSE(proxy.error.contains("S3cretPW"));
    }
    const MailProxy withLogin = mailProxyFor("h", false, [](const char* name) {
        return QLatin1String(name) == "all_proxy" ? QStringLiteral("socks5://me:p%40ss@[::1]:2")
                                                  : QString();
    });
    EXPECT_EQ(withLogin.host, "::1");
    EXPECT_EQ(withLogin.user, "me");
    EXPECT_EQ(withLogin.password, "p@ss");
}
