// A broker that knows its users by a password file and limits them by an ACL:
// the gateway connects with the credentials it read from its password file; a
// client without write rights on the request topics changes nothing; a
// gateway with a wrong password is refused and never names the password.
#include <gtest/gtest.h>

#include <fstream>

#include "gateway_fixture.h"
#include "password_file.h"

namespace gatewaytest {
namespace {

using nlohmann::json;

constexpr const char *kGatewayPassword = "gw-Secret-7f3a";

class Security : public GatewayFixture {
  protected:
    void SetUp() override {
        BrokerConfig config;
        config.users = {{"gateway", kGatewayPassword}, {"viewer", "view-pass-1"}, {"operator", "op-pass-2"}};
        config.acl =
            "user gateway\ntopic readwrite ravo/#\n"
            "user viewer\ntopic read ravo/#\n"
            "user operator\ntopic read ravo/#\ntopic write ravo/+/request/#\n";
        StartBroker(config);
        if (IsSkipped() || HasFatalFailure()) return;
        bus.Attach(FakeDevice(0x0C, 1));
    }

    // Gateway options with the credentials read from a password file, as
    // --username and --password-file give them.
    ravo_gateway::GatewayOptions WithCredentials(const std::string &name, const std::string &password) {
        const std::string file = broker->directory() + "/" + name + ".password";
        std::ofstream(file) << password << "\n";
        auto options = Options();
        options.name = name;
        options.allowWrites = true;
        options.broker.username = "gateway";
        options.broker.password = ravo_gateway::ReadPasswordFile(file).value();
        return options;
    }

    std::unique_ptr<TestClient> User(const std::string &name, const std::string &password) {
        ClientOptions options;
        options.username = name;
        options.password = password;
        auto client = std::make_unique<TestClient>(broker->port(), options);
        EXPECT_TRUE(client->Connect()) << name;
        EXPECT_TRUE(client->Subscribe("ravo/#"));
        return client;
    }
};

TEST_F(Security, OnlyAClientWithWriteRightsOnRequestsChangesADevice) {
    StartGateway(WithCredentials("test", kGatewayPassword));
    auto viewer = User("viewer", "view-pass-1");
    ASSERT_TRUE(viewer->WaitForLatest("ravo/test/state", [](const ReceivedMessage &m) { return m.payload == "online"; }));
    // Anonymous clients are refused.
    TestClient anonymous(broker->port());
    EXPECT_FALSE(anonymous.Connect());

    // The broker refuses the viewer's request: it never reaches the gateway.
    const json sneaky = {{"id", "viewer"}, {"device", "0C01"}, {"path", "/VIEW.1"}, {"data", "AA=="}};
    EXPECT_NE(viewer->Publish("ravo/test/request/write", sneaky.dump()), 0);
    auto operatorClient = User("operator", "op-pass-2");
    auto answer = Ask(*operatorClient, "ravo/test", "write",
                      {{"id", "operator"}, {"device", "0C01"}, {"path", "/OPER.1"}, {"data", "AA=="}});
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["done"], true);
    EXPECT_EQ(bus.File(FakeDevice(0x0C, 1).rom, "/OPER.1"), (ravo_gateway::Bytes{0}));
    EXPECT_EQ(bus.File(FakeDevice(0x0C, 1).rom, "/VIEW.1"), std::nullopt);
    EXPECT_EQ(bus.changes(), 1);
    for (const ReceivedMessage &m : operatorClient->Messages("ravo/test/response/write"))
        EXPECT_NE(m.Json()["id"], "viewer");
}

TEST_F(Security, AWrongPasswordIsRefusedAndNeverLogged) {
    const std::string wrong = "not-the-Password-93";
    StartGateway(WithCredentials("intruder", wrong));
    ASSERT_TRUE(log.WaitFor("the broker refused the connection")) << log.All();
    // It keeps trying, as with a broker that is away.
    ASSERT_TRUE(log.WaitFor("trying again"));
    EXPECT_FALSE(log.Contains(wrong));
    EXPECT_FALSE(log.Contains(kGatewayPassword));
    auto viewer = User("viewer", "view-pass-1");
    EXPECT_FALSE(viewer->WaitFor([](const ReceivedMessage &m) { return m.topic == "ravo/intruder/state"; }, 300ms));
}

}  // namespace
}  // namespace gatewaytest

namespace gatewaytest {
namespace {

// A CA of the test's own, and a certificate it signed for 127.0.0.1.
class Tls : public GatewayFixture {
  protected:
    void SetUp() override {
        if (MosquittoProgram().empty()) GTEST_SKIP() << "mosquitto is not installed";
        ASSERT_FALSE(certificates_.path().empty());
        ASSERT_TRUE(MakeCa("ca") && MakeCa("other-ca"));
        const std::string dir = certificates_.path();
        std::ofstream(dir + "/names") << "subjectAltName=IP:127.0.0.1\n";
        ASSERT_TRUE(RunQuietly({kOpenssl, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                "-keyout", dir + "/server.key", "-out", dir + "/server.csr", "-subj", "/CN=127.0.0.1"}));
        ASSERT_TRUE(RunQuietly({kOpenssl, "x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.crt", "-CAkey",
                                dir + "/ca.key", "-CAcreateserial", "-days", "1", "-extfile", dir + "/names", "-out",
                                dir + "/server.crt"}));
        BrokerConfig config;
        config.tlsCertFile = dir + "/server.crt";
        config.tlsKeyFile = dir + "/server.key";
        config.tlsCaFile = dir + "/ca.crt";
        StartBroker(config);
    }

    bool MakeCa(const std::string &name) {
        const std::string dir = certificates_.path();
        return RunQuietly({kOpenssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                           "-nodes", "-keyout", dir + "/" + name + ".key", "-out", dir + "/" + name + ".crt", "-days",
                           "1", "-subj", "/CN=ravo test " + name});
    }
    ravo_gateway::GatewayOptions TlsOptions(const std::string &host, const std::string &ca) {
        auto options = Options();
        options.broker.url = ravo_gateway::ParseBrokerUrl("mqtts://" + host + ":" + std::to_string(broker->port())).value();
        options.broker.tlsCaFile = certificates_.path() + "/" + ca;
        return options;
    }

    static constexpr const char *kOpenssl = "/usr/bin/openssl";
    testcommon::TemporaryDirectory certificates_{"ravo-tls"};
};

TEST_F(Tls, TheGatewayConnectsToABrokerItsCaVouchesFor) {
    StartGateway(TlsOptions("127.0.0.1", "ca.crt"));
    ClientOptions options;
    options.tlsCaFile = certificates_.path() + "/ca.crt";
    TestClient client(broker->port(), options);
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.Subscribe(Topic("state")));
    EXPECT_TRUE(client.WaitForLatest(Topic("state"), [](const ReceivedMessage &m) { return m.payload == "online"; }));
}

TEST_F(Tls, TheGatewayRefusesABrokerItCannotVerify) {
    struct Case {
        const char *name, *host, *ca;
    };
    for (const Case &c : {Case{"another CA", "127.0.0.1", "other-ca.crt"}, Case{"another name", "localhost", "ca.crt"}}) {
        SCOPED_TRACE(c.name);
        log.Clear();
        StartGateway(TlsOptions(c.host, c.ca));
        EXPECT_TRUE(log.WaitFor("TLS error")) << log.All();
        gateway->Stop();
        gateway.reset();
        EXPECT_FALSE(log.Contains("connected to the broker")) << log.All();
    }
}

}  // namespace
}  // namespace gatewaytest
