// TPOP against scripted servers on loopback: the dialogue, every error path,
// and calls back into the control from its own events.
#include "TPOPTestSupport.h"

#include "pop/POPErrors.h"

#include <QtCore/QEventLoop>
#include <gtest/gtest.h>

namespace {

const QByteArray greeting = "+OK ready\r\n";
const QByteArray capaUser = "+OK\r\nUSER\r\n.\r\n";
const QByteArray capaPipelining = "+OK\r\nUSER\r\nPIPELINING\r\n.\r\n";

Script login(const QByteArray& statReply = "+OK 3 300\r\n") {
    return {send(greeting),
            expect("CAPA"),
            send(capaUser),
            expect("USER alice"),
            send("+OK\r\n"),
            expect("PASS secret"),
            send("+OK logged in\r\n"),
            expect("STAT"),
            send(statReply),
            expect("QUIT"),
            send("+OK bye\r\n"),
            closeConnection()};
}

class TPOPScripted : public ::testing::Test {
protected:
    void SetUp() override {
        TPOP::ClearCapabilityCache();
        pop.SetTimeouts(generousTimeouts());
    }
    TPOP pop;
};

TEST_F(TPOPScripted, NeverConnectedControlIsClosedAndIdle) {
    EXPECT_EQ(pop.State(), popClosed);
    EXPECT_EQ(pop.RemotePort(), 110);
    EXPECT_FALSE(pop.Busy());
    EXPECT_THROW(pop.Authenticate("a", "b"), EPOPError);
    EXPECT_THROW(pop.RefreshMessageCount(), EPOPError);
    pop.Quit(); // nothing to end: no event
    QTest::qWait(20);
}

TEST_F(TPOPScripted, OneCheckRaisesEveryStateInOrder) {
    ScriptedServer server({login()});
    PopRecorder rec(pop);
    ASSERT_TRUE(rec.check(server.address()));
    EXPECT_EQ(rec.joined(), "S1 S2 S3 S4 P1 P2 C3 S5 S6");
    EXPECT_EQ(server.received,
              QByteArrayList({"CAPA", "USER alice", "PASS secret", "STAT", "QUIT"}));
    EXPECT_EQ(pop.State(), popClosed);
    EXPECT_FALSE(pop.Busy());
}

TEST_F(TPOPScripted, ConnectWhileOpenIsRefused) {
    ScriptedServer server({login()});
    PopRecorder rec(pop);
    pop.SetRemoteHost(server.address());
    pop.Connect();
    EXPECT_THROW(pop.Connect(), EPOPError);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rec.events.endsWith("S6"); }, 5000));
}

TEST_F(TPOPScripted, OneBytePerWriteAndBareLineFeeds) {
    ScriptedServer server({{drip("+OK ready\n"), expect("CAPA"), drip("+OK\nUSER\n.\n"),
                            expect("USER"), drip("+OK\n"), expect("PASS"), drip("+OK\n"),
                            expect("STAT"), drip("+OK 12 1\n"), expect("QUIT"), send("+OK\n")}});
    PopRecorder rec(pop);
    ASSERT_TRUE(rec.check(server.address()));
    EXPECT_EQ(rec.joined(), "S1 S2 S3 S4 P1 P2 C12 S5 S6");
}

// USER and PASS go in one write when the server pipelines (it answers
// nothing until both are in), but nothing goes behind the login command: these
// servers forget whatever came with it, as some hand the connection to another
// process once the login is accepted.
TEST_F(TPOPScripted, NothingTravelsBehindTheLoginCommand) {
    const QByteArray plain = QByteArray("\0alice\0secret", 13).toBase64();
    const Script afterLogin = {discardPending(), expect("STAT"), send("+OK 7 70\r\n"),
                               expect("QUIT"), send("+OK\r\n")};
    Script userPass = {send(greeting), expect("CAPA"), send(capaPipelining),
                       expect("USER"), expect("PASS"), send("+OK\r\n+OK\r\n")};
    Script saslPlain = {send(greeting), expect("CAPA"),
                        send("+OK\r\nPIPELINING\r\nSASL PLAIN\r\n.\r\n"),
                        expect("AUTH PLAIN " + plain), send("+OK\r\n")};
    const QByteArray stamp = "<1.2@example.org>";
    Script apop = {send("+OK hi " + stamp + "\r\n"), expect("CAPA"),
                   send("+OK\r\nPIPELINING\r\n.\r\n"), expect("APOP alice "), send("+OK\r\n")};
    for (Script* script : {&userPass, &saslPlain, &apop}) {
        script->insert(script->end(), afterLogin.begin(), afterLogin.end());
        TPOP::ClearCapabilityCache();
        ScriptedServer server({*script});
        PopRecorder rec(pop);
        ASSERT_TRUE(rec.check(server.address()));
        EXPECT_EQ(rec.joined(), "S1 S2 S3 S4 P1 P2 C7 S5 S6");
        EXPECT_EQ(server.dropped, QByteArrayList{});
    }
}

// pingbox-check's way: STAT and QUIT in one write after the login, and the
// program's own Quit after the count has nothing left to do.
TEST_F(TPOPScripted, QuitAfterCountGoesWithStat) {
    ScriptedServer server(
        {{send(greeting), expect("CAPA"), send(capaPipelining), expect("USER"), expect("PASS"),
          send("+OK\r\n+OK\r\n"), expect("STAT"), expect("QUIT"), send("+OK 2 20\r\n+OK bye\r\n")},
         login("+OK 5 50\r\n")});
    pop.SetQuitAfterCount(true);
    PopRecorder rec(pop);
    ASSERT_TRUE(rec.check(server.address()));
    EXPECT_EQ(rec.joined(), "S1 S2 S3 S4 P1 P2 C2 S5 S6");
    // Without PIPELINING, QUIT waits for the count.
    TPOP::ClearCapabilityCache();
    ASSERT_TRUE(rec.check(server.address()));
    EXPECT_TRUE(rec.joined().endsWith("P1 P2 C5 S5 S6")) << rec.joined().toStdString();
    EXPECT_EQ(server.received.count("QUIT"), 2);
}

// A server that answers every step just in time still cannot hold a check
// beyond its overall limit.
TEST_F(TPOPScripted, WholeCheckHasADeadline) {
    TPOP::Timeouts limits = generousTimeouts();
    EXPECT_EQ(pop.checkLimitMs(), 2 * 8000); // twice the longest step
    limits.checkMs = 1500;
    pop.SetTimeouts(limits);
    ScriptedServer server({{pause(600), send(greeting), expect("CAPA"), pause(600), send(capaUser),
                            expect("USER"), pause(600), send("+OK\r\n"), expect("PASS"), pause(600),
                            send("+OK\r\n"), expect("STAT"), pause(600), send("+OK 1 1\r\n")}});
    PopRecorder rec(pop);
    ASSERT_TRUE(rec.check(server.address()));
    EXPECT_TRUE(rec.events.contains(QStringLiteral("E%1").arg(popErrNoAnswer)))
        << rec.joined().toStdString();
    EXPECT_TRUE(rec.lastDetail.contains(QStringLiteral("in all"))) << rec.lastDetail.toStdString();
}

TEST_F(TPOPScripted, RepeatCheckSkipsCapa) {
    const Script repeat = {send(greeting),         expect("USER"), expect("PASS"),
                           send("+OK\r\n+OK\r\n"), expect("STAT"), send("+OK 1 10\r\n"),
                           expect("QUIT"),         send("+OK\r\n")};
    ScriptedServer server({{send(greeting), expect("CAPA"), send(capaPipelining), expect("USER"),
                            expect("PASS"), send("+OK\r\n+OK\r\n"), expect("STAT"),
                            send("+OK 1 10\r\n"), expect("QUIT"), send("+OK\r\n")},
                           repeat});
    PopRecorder rec(pop);
    ASSERT_TRUE(rec.check(server.address()));
    ASSERT_TRUE(rec.check(server.address()));
    EXPECT_EQ(server.received.count("CAPA"), 1);
    EXPECT_EQ(rec.events.count("C1"), 2);
}

TEST_F(TPOPScripted, SaslPlainWhenUserIsNotOffered) {
    const QByteArray plain = QByteArray("\0alice\0secret", 13).toBase64();
    ScriptedServer server({{send(greeting), expect("CAPA"), send("+OK\r\nSASL PLAIN\r\n.\r\n"),
                            expect("AUTH PLAIN " + plain), send("+OK\r\n"), expect("STAT"),
                            send("+OK 2 2\r\n"), expect("QUIT"), send("+OK\r\n")}});
    PopRecorder rec(pop);
    ASSERT_TRUE(rec.check(server.address()));
    EXPECT_EQ(rec.joined(), "S1 S2 S3 S4 P1 P2 C2 S5 S6");
}

TEST_F(TPOPScripted, ApopWhenOnlyTheTimestampIsOffered) {
    const QByteArray stamp = "<1896.697170952@dbc.mtview.ca.us>";
    // The worked example of the APOP command's definition.
    ScriptedServer server(
        {{send("+OK POP3 server ready " + stamp + "\r\n"), expect("CAPA"), send("-ERR no CAPA\r\n"),
          expect("USER"), send("-ERR no\r\n")},
         {send("+OK POP3 server ready " + stamp + "\r\n"), expect("CAPA"),
          send("+OK\r\nTOP\r\n.\r\n"), expect("APOP mrose c4c9334bac560ecc979e58001b3e22fb"),
          send("+OK\r\n"), expect("STAT"), send("+OK 0 0\r\n"), expect("QUIT"), send("+OK\r\n")}});
    PopRecorder rec(pop, "mrose", "tanstaaf");
    ASSERT_TRUE(rec.check(server.address()));
    EXPECT_TRUE(rec.events.contains("E1014")) << rec.joined().toStdString(); // no CAPA: USER
    TPOP::ClearCapabilityCache();
    ASSERT_TRUE(rec.check(server.address()));
    EXPECT_TRUE(rec.joined().endsWith("P1 P2 C0 S5 S6")) << rec.joined().toStdString();
}

struct ErrorCase {
    const char* name;
    Script script;
    int number;
    const char* server = nullptr; // printf pattern with %1 = port, instead of 127.0.0.1:port
};

class TPOPErrorPaths : public ::testing::TestWithParam<ErrorCase> {};

// Each broken server ends in exactly one error of the right number, then
// states 5 and 6, never a count.
TEST_P(TPOPErrorPaths, EndsInOneErrorAndClosed) {
    TPOP::ClearCapabilityCache();
    TPOP pop;
    pop.SetTimeouts(shortTimeouts());
    ScriptedServer server({GetParam().script});
    PopRecorder rec(pop);
    QString where = server.address();
    if (GetParam().server)
        where =
            QString::fromLatin1(GetParam().server).replace("%1", QString::number(server.port()));
    ASSERT_TRUE(rec.check(where)) << rec.joined().toStdString();
    EXPECT_EQ(rec.events.filter(QRegularExpression("^E")),
              QStringList{QStringLiteral("E%1").arg(GetParam().number)})
        << rec.joined().toStdString();
    EXPECT_TRUE(rec.joined().endsWith("S5 S6")) << rec.joined().toStdString();
    EXPECT_TRUE(rec.events.filter(QRegularExpression("^C")).isEmpty());
    EXPECT_FALSE(rec.events.contains("X")) << rec.joined().toStdString();
    EXPECT_FALSE(rec.lastDescription.isEmpty());
    EXPECT_FALSE(rec.lastDetail.contains("S3cretPW")) << rec.lastDetail.toStdString();
    EXPECT_EQ(pop.State(), popClosed);
    EXPECT_FALSE(pop.Busy());
}

const QByteArray longLine = "+OK " + QByteArray(5000, 'x') + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Scripted, TPOPErrorPaths,
    ::testing::Values(
        ErrorCase{"ErrGreeting", {send("-ERR go away\r\n")}, popErrCommandRefused},
        ErrorCase{"TempGreeting", {send("-ERR [SYS/TEMP] busy\r\n")}, popErrSessionEnded},
        ErrorCase{"GarbageGreeting", {send("HTTP/1.1 400 Bad\r\n")}, popErrProtocol},
        ErrorCase{"NulInGreeting", {send(QByteArray("+OK a\0b\r\n", 9))}, popErrProtocol},
        ErrorCase{"LongGreeting", {send(longLine)}, popErrLineTooLong},
        ErrorCase{"LongLineWithoutEnd", {send("+OK " + QByteArray(5000, 'y'))}, popErrLineTooLong},
        ErrorCase{"NeverAnswers", {}, popErrNoAnswer},
        ErrorCase{
            "PlusErr",
            {send(greeting), expect("CAPA"), send(capaUser), expect("USER"), send("+ERR nope\r\n")},
            popErrProtocol},
        ErrorCase{"BareContinuation",
                  {send(greeting), expect("CAPA"), send(capaUser), expect("USER"), send("+ \r\n")},
                  popErrProtocol},
        ErrorCase{
            "OkWithoutBlank",
            {send(greeting), expect("CAPA"), send(capaUser), expect("USER"), send("+OKAY\r\n")},
            popErrProtocol},
        ErrorCase{"ClosesAfterPass",
                  {send(greeting), expect("CAPA"), send(capaUser), expect("USER"), send("+OK\r\n"),
                   expect("PASS"), closeConnection()},
                  popErrSessionEnded},
        ErrorCase{"WrongPassword",
                  {send(greeting), expect("CAPA"), send(capaUser), expect("USER"), send("+OK\r\n"),
                   expect("PASS"), send("-ERR [AUTH] Authentication failed.\r\n")},
                  popErrLoginRefused},
        ErrorCase{"UnknownUser",
                  {send(greeting), expect("CAPA"), send(capaUser), expect("USER"),
                   send("-ERR no such user\r\n")},
                  popErrLoginRefused},
        ErrorCase{"MailboxInUse",
                  {send(greeting), expect("CAPA"), send(capaUser), expect("USER"), send("+OK\r\n"),
                   expect("PASS"), send("-ERR [IN-USE] locked\r\n")},
                  popErrSessionEnded},
        ErrorCase{"LoginDelay",
                  {send(greeting), expect("CAPA"), send(capaUser), expect("USER"), send("+OK\r\n"),
                   expect("PASS"), send("-ERR [LOGIN-DELAY] wait\r\n")},
                  popErrSessionEnded},
        ErrorCase{"PermanentFailure",
                  {send(greeting), expect("CAPA"), send(capaUser), expect("USER"), send("+OK\r\n"),
                   expect("PASS"), send("-ERR [SYS/PERM] disk broken\r\n")},
                  popErrCommandRefused},
        ErrorCase{"GarbageStat",
                  {send(greeting), expect("CAPA"), send(capaUser), expect("USER"), send("+OK\r\n"),
                   expect("PASS"), send("+OK\r\n"), expect("STAT"), send("+OK abc\r\n")},
                  popErrProtocol},
        ErrorCase{"HugeStat",
                  {send(greeting), expect("CAPA"), send(capaUser), expect("USER"), send("+OK\r\n"),
                   expect("PASS"), send("+OK\r\n"), expect("STAT"), send("+OK 2147483648 1\r\n")},
                  popErrProtocol},
        ErrorCase{"StatNeverAnswered",
                  {send(greeting), expect("CAPA"), send(capaUser), expect("USER"), send("+OK\r\n"),
                   expect("PASS"), send("+OK\r\n")},
                  popErrNoAnswer},
        // The connection fails while its request for a login is still queued.
        ErrorCase{"ReplyNobodyAskedFor",
                  {send(greeting), expect("CAPA"), send(capaUser + "+OK surprise\r\n")},
                  popErrProtocol},
        ErrorCase{"EndlessCapabilityList",
                  {send(greeting), expect("CAPA"),
                   send("+OK\r\n" + QByteArray("X-CAP\r\n").repeated(300))},
                  popErrProtocol},
        ErrorCase{"BytesAfterStlsOk",
                  {send(greeting), expect("CAPA"), send("+OK\r\nSTLS\r\nUSER\r\n.\r\n"),
                   expect("STLS"), send("+OK Begin TLS\r\n+OK injected\r\n")},
                  popErrTlsInjection},
        ErrorCase{"StlsRefused",
                  {send(greeting), expect("CAPA"), send("+OK\r\nSTLS\r\nUSER\r\n.\r\n"),
                   expect("STLS"), send("-ERR not now\r\n")},
                  popErrTlsRefused},
        ErrorCase{
            "PlainServerOnTlsPort", {send(greeting)}, popErrTlsHandshake, "pop3s://127.0.0.1:%1"},
        ErrorCase{"SilentServerOnTlsPort", {}, popErrNoAnswer, "pop3s://127.0.0.1:%1"},
        ErrorCase{"NothingListening", {}, popErrUnreachable, "127.0.0.1:1"},
        // The name comes from /etc/hosts through the resolver.
        ErrorCase{"NothingListeningByName", {}, popErrUnreachable, "localhost:1"},
        ErrorCase{"BadServerField", {}, popErrUnreachable, "mail server %1"},
        ErrorCase{
            "UserInfoInTheServerField", {}, popErrUnreachable, "pop3://u:S3cretPW@127.0.0.1:%1"},
        ErrorCase{"UnknownScheme", {}, popErrUnreachable, "imap://127.0.0.1:%1"}),
    [](const auto& info) { return std::string(info.param.name); });

// A login that may not or cannot go out safely sends nothing after CAPA.
// Loopback counts as distant here, as for a server elsewhere.
TEST_F(TPOPScripted, UnsafeOrImpossibleLoginSendsNothing) {
    struct Case {
        const char* name;
        Script script;
        int number;
        const char* user = "alice";
        LoginMethod method = LoginMethod::Auto;
    };
    const QByteArray stamp = "<1.2@example.org>";
    const Case cases[] = {
        {"STLS stripped", {send(greeting), expect("CAPA"), send(capaUser)}, popErrTlsNotOffered},
        {"no CAPA, no STLS",
         {send(greeting), expect("CAPA"), send("-ERR what\r\n")},
         popErrTlsNotOffered},
        {"no usable method",
         {send(greeting), expect("CAPA"), send("+OK\r\nSASL CRAM-MD5 GSSAPI\r\n.\r\n")},
         popErrNoLoginMethod},
        {"APOP and a blank in the name",
         {send("+OK " + stamp + "\r\n"), expect("CAPA"), send("+OK\r\nTOP\r\n.\r\n")},
         popErrApopUserName,
         "alice smith"},
        {"APOP and a vertical tab in the name",
         {send("+OK " + stamp + "\r\n"), expect("CAPA"), send("+OK\r\nTOP\r\n.\r\n")},
         popErrApopUserName,
         "alice\vsmith"},
        {"APOP and an escape in the name",
         {send("+OK " + stamp + "\r\n"), expect("CAPA"), send("+OK\r\nTOP\r\n.\r\n")},
         popErrApopUserName,
         "alice\x1b[2J"},
        // No exception for a token: not loopback, not even pop3+plain.
        {"token without TLS",
         {send(greeting), expect("CAPA"), send("+OK\r\nUSER\r\nSASL XOAUTH2\r\n.\r\n")},
         popErrTokenNeedsTls,
         "alice",
         LoginMethod::XOAuth2},
        {"method asked for not offered",
         {send(greeting), expect("CAPA"), send(capaUser)},
         popErrNoLoginMethod,
         "alice",
         LoginMethod::Plain},
    };
    pop.SetPlainLoginOnLoopback(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPOP::ClearCapabilityCache();
        ScriptedServer server({c.script});
        PopRecorder rec(pop, QString::fromUtf8(c.user));
        pop.SetMethod(c.method);
        // The pop3+plain notation lets a readable login go to a distant
        // server, but does not lift the other two rules.
        const QString where = c.number == popErrTlsNotOffered
                                  ? server.address()
                                  : QStringLiteral("pop3+plain://") + server.address();
        ASSERT_TRUE(rec.check(where));
        EXPECT_EQ(rec.events.filter(QRegularExpression("^([EX]|P2)")),
                  QStringList{QStringLiteral("E%1").arg(c.number)})
            << rec.joined().toStdString();
        EXPECT_EQ(server.received, QByteArrayList{"CAPA"});
        EXPECT_FALSE(rec.lastDetail.isEmpty());
    }
    pop.SetMethod(LoginMethod::Auto);
    const QString offered = popErrorDescription(popErrTlsNotOffered);
    EXPECT_TRUE(offered.contains(QStringLiteral("pop3+plain://"))) << offered.toStdString();

    TPOP::ClearCapabilityCache();
    ScriptedServer server({login()});
    PopRecorder rec(pop);
    ASSERT_TRUE(rec.check(QStringLiteral("pop3+plain://") + server.address()));
    EXPECT_EQ(rec.joined(), "S1 S2 S3 S4 P1 P2 C3 S5 S6");
}

TEST_F(TPOPScripted, LineBreakInPasswordIsRefusedBeforeSending) {
    ScriptedServer server({{send(greeting), expect("CAPA"), send(capaUser)}});
    PopRecorder rec(pop, "alice", "secret\r\nDELE 1");
    ASSERT_TRUE(rec.check(server.address()));
    EXPECT_TRUE(rec.events.contains(QStringLiteral("E%1").arg(popErrUnsendableLogin)));
    EXPECT_EQ(server.received, QByteArrayList{"CAPA"});
}

// A server that once offered STLS and then stops offering it may be an
// attacker stripping the offer: the password must not go out in clear.
TEST_F(TPOPScripted, StlsOfferThatDisappearsIsNotFollowedToPlainText) {
    ScriptedServer server({{send(greeting), expect("CAPA"), send("+OK\r\nSTLS\r\nUSER\r\n.\r\n"),
                            expect("STLS"), send("-ERR not now\r\n")},
                           {send(greeting), expect("CAPA"), send(capaUser)}});
    PopRecorder rec(pop);
    ASSERT_TRUE(rec.check(server.address()));
    ASSERT_TRUE(rec.check(server.address()));
    EXPECT_EQ(rec.events.count(QStringLiteral("E%1").arg(popErrTlsRefused)), 2);
    EXPECT_FALSE(server.received.contains("USER alice"));
}

TEST_F(TPOPScripted, ErrorHandlerThatDoesNotQuitStillEndsClosed) {
    ScriptedServer server({{send("-ERR no\r\n")}});
    PopRecorder rec(pop);
    pop.OnError = [&](std::int16_t n, QString&, std::int32_t, const QString&, const QString&,
                      std::int32_t, bool& cancel) {
        rec.events << QStringLiteral("E%1").arg(n);
        cancel = true;
    };
    ASSERT_TRUE(rec.check(server.address()));
    EXPECT_EQ(rec.joined(), "S1 S2 S3 S4 E1022 S5 S6");
}

// The program's new-mail question is modal: while it is open, a check from
// the tray refreshes the count on the same connection, and both the inner and
// the outer handler call Quit.
TEST_F(TPOPScripted, CountHandlerWithNestedLoopRefreshesAndQuitsTwice) {
    ScriptedServer server(
        {{send(greeting), expect("CAPA"), send(capaUser), expect("USER"), send("+OK\r\n"),
          expect("PASS"), send("+OK\r\n"), expect("STAT"), send("+OK 3 3\r\n"), expect("STAT"),
          send("+OK 4 4\r\n"), expect("QUIT"), send("+OK\r\n")}});
    PopRecorder rec(pop);
    int depth = 0;
    pop.OnRefreshMessageCount = [&](std::int32_t n) {
        rec.events << QStringLiteral("C%1").arg(n);
        if (depth++ == 0) {
            QEventLoop modal;
            QTimer::singleShot(0, [&] {
                ASSERT_EQ(pop.State(), popConnected);
                ASSERT_EQ(pop.ProtocolState(), popLoggedIn);
                ASSERT_FALSE(pop.Busy());
                pop.RefreshMessageCount();
                EXPECT_TRUE(pop.Busy());
            });
            QTimer::singleShot(1500, &modal, &QEventLoop::quit);
            modal.exec();
        }
        pop.Quit();
    };
    ASSERT_TRUE(rec.check(server.address()));
    QTest::qWait(50);
    EXPECT_EQ(rec.joined(), "S1 S2 S3 S4 P1 P2 C3 C4 S5 S6");
    EXPECT_EQ(server.received.count("QUIT"), 1);
}

TEST_F(TPOPScripted, ControlDeletedInsideItsCountHandler) {
    ScriptedServer server({login()});
    auto owned = std::make_unique<TPOP>();
    owned->SetTimeouts(generousTimeouts());
    PopRecorder rec(*owned);
    bool counted = false;
    owned->OnRefreshMessageCount = [&](std::int32_t) {
        counted = true;
        owned.reset();
    };
    owned->SetRemoteHost(server.address());
    owned->Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counted; }, 5000));
    QTest::qWait(100); // the socket and pending events go with it
}

TEST_F(TPOPScripted, QuitWhileConnectingEndsAtOnce) {
    ScriptedServer server(std::vector<Script>{Script{}}); // accepts, never greets
    pop.SetTimeouts(shortTimeouts());
    PopRecorder rec(pop);
    pop.SetRemoteHost(server.address());
    pop.Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.events.contains("S4"); }, 5000));
    pop.Quit();
    EXPECT_EQ(pop.State(), popClosed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.events.endsWith("S6"); }, 5000));
    QTest::qWait(1800); // longer than the greeting time-out: no late error
    EXPECT_EQ(rec.joined(), "S1 S2 S3 S4 S5 S6");
}

} // namespace

// The two token methods over TLS: the command alone, the token on a line of
// its own after the server's "+", and on a failure challenge the answer each
// method requires before the server's -ERR, whose reason reaches the detail.
TEST_F(TPOPScripted, TokenLoginsAndTheirFailureChallenges) {
    const TestTlsIdentity& tls = TestTlsIdentity::instance();
    ASSERT_TRUE(tls.ok) << "openssl could not make a test certificate";
    const QByteArray token = QByteArray("ya29.") + QByteArray(400, 'T'); // longer than a command
    const QByteArray googleJson =
        R"({"status":"401","schemes":"bearer","scope":"https://mail.google.com/"})";
    struct Case {
        const char* name;
        LoginMethod method;
        QByteArray challenge; // empty: the token is taken
        QByteArray answer;    // the client's line after the challenge
        QString detail;       // a part of the error's detail
    };
    const Case cases[] = {
        {"XOAUTH2 taken", LoginMethod::XOAuth2, {}, {}, {}},
        {"OAUTHBEARER taken", LoginMethod::OAuthBearer, {}, {}, {}},
        {"XOAUTH2 refused with JSON", LoginMethod::XOAuth2, googleJson.toBase64(), "",
         "status 401, schemes bearer, scope https://mail.google.com/"},
        {"OAUTHBEARER refused with JSON", LoginMethod::OAuthBearer,
         QByteArray(R"({"status":"invalid_token"})").toBase64(), "AQ==", "status invalid_token"},
        {"refused with plain text", LoginMethod::OAuthBearer,
         QByteArray("token\x07 expired").toBase64(), "AQ==", "token expired"},
        {"refused with what is not base64", LoginMethod::XOAuth2, "not*base64", "", "not*base64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPOP::ClearCapabilityCache();
        const bool refused = !c.challenge.isEmpty();
        Script script = {send(greeting),
                         expect("CAPA"),
                         send("+OK\r\nUSER\r\nSASL PLAIN XOAUTH2 OAUTHBEARER\r\n.\r\n"),
                         expect("AUTH "),
                         send("+ \r\n"),
                         expect("")};
        const Script taken = {send("+OK\r\n"), expect("STAT"), send("+OK 4 40\r\n"), expect("QUIT"),
                              send("+OK\r\n")};
        const Script refusal = {send("+ " + c.challenge + "\r\n"), expect(""),
                                send("-ERR [AUTH] Invalid credentials\r\n")};
        for (const ScriptStep& step : refused ? refusal : taken)
            script.push_back(step);
        ScriptedServer server({script}, &tls);
        pop.SetCaCertificatesFile(tls.certFile);
        pop.SetMethod(c.method);
        PopRecorder rec(pop, QStringLiteral("alice,a=b@example.org"), QString::fromLatin1(token));
        ASSERT_TRUE(rec.check(QStringLiteral("pop3s://localhost:%1").arg(server.port())));
        const bool bearer = c.method == LoginMethod::OAuthBearer;
        const QByteArray user = "alice,a=b@example.org";
        const QByteArray response =
            bearer ? oauthBearerResponse(user, "localhost", server.port(), token)
                   : xoauth2Response(user, token);
        QByteArrayList sent = {"CAPA", bearer ? "AUTH OAUTHBEARER" : "AUTH XOAUTH2", response};
        if (refused) {
            sent << c.answer;
            EXPECT_TRUE(rec.joined().endsWith("P1 E1014 S5 S6")) << rec.joined().toStdString();
            EXPECT_TRUE(rec.lastDetail.contains(c.detail)) << rec.lastDetail.toStdString();
            EXPECT_TRUE(rec.lastDetail.startsWith("[AUTH] Invalid credentials"))
                << rec.lastDetail.toStdString();
            EXPECT_FALSE(rec.lastDetail.contains(QLatin1String(token)));
        } else {
            sent << "STAT"
                 << "QUIT";
            EXPECT_EQ(rec.joined(), "S1 S2 S3 S4 P1 P2 C4 S5 S6");
        }
        EXPECT_EQ(server.received, sent);
    }
    // The two initial responses, as RFC 7628 and the XOAUTH2 definition spell them.
    EXPECT_EQ(QByteArray::fromBase64(xoauth2Response("u@x", "tok")),
              QByteArray("user=u@x\x01"
                         "auth=Bearer tok\x01\x01"));
    EXPECT_EQ(QByteArray::fromBase64(oauthBearerResponse("a=b,c", "h", 995, "tok")),
              QByteArray("n,a=a=3Db=2Cc,\x01"
                         "host=h\x01"
                         "port=995\x01"
                         "auth=Bearer tok\x01\x01"));
}

// A provider that has switched password logins off gets a detail that says
// what to do instead.
TEST_F(TPOPScripted, RefusalOfPasswordLoginsSaysWhatToDo) {
    const struct {
        QByteArray refusal;
        const char* advice;
    } cases[] = {
        {"-ERR [AUTH] Application-specific password required: https://support.google.com/",
         "app password"},
        {"-ERR [AUTH] Web login required: https://support.google.com/mail/answer/78754",
         "Auth=xoauth2"},
        {"-ERR Logon failure: basic authentication is disabled", "Auth=xoauth2"},
        {"-ERR [AUTH] Invalid credentials", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        TPOP::ClearCapabilityCache();
        ScriptedServer server({{send(greeting), expect("CAPA"), send(capaUser), expect("USER"),
                                send("+OK\r\n"), expect("PASS"), send(c.refusal + "\r\n")}});
        PopRecorder rec(pop);
        ASSERT_TRUE(rec.check(server.address()));
        EXPECT_TRUE(rec.events.contains("E1014")) << rec.joined().toStdString();
        EXPECT_EQ(rec.lastDetail.contains(QLatin1String(c.advice ? c.advice : "Auth=")),
                  c.advice != nullptr)
            << rec.lastDetail.toStdString();
    }
}
