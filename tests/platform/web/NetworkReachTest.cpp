// SPDX-License-Identifier: MIT
// Ways round filters of addresses, as they were published: none is to lead anywhere. What leaves the process is seen on the
// wire.
#include "tests/platform/print/BrowserPage.h"
#include "tests/platform/web/OwnNetworkTest.h"

#include <QTemporaryDir>
#include <QTemporaryFile>

namespace {

/// Spellings of addresses that are not public, or that some parser takes for such.
const char *const spellings[] = {
    // IPv4 in any notation
    "http://127.0.0.1/",
    "http://127.1/",
    "http://127.0.0.2/",
    "http://127.0.0.1./",
    "http://0x7f.1/",
    "http://0x7f000001/",
    "http://0X7F.0.0.1/",
    "http://2130706433/",
    "http://017700000001/",
    "http://0177.0.0.1/",
    "http://012.1.2.3/",
    "http://01200034567/",
    "http://10.66051/",
    "http://0/",
    "http://0.0.0.0/",
    "http://0x0/",
    "http://%31%32%37.0.0.1/",
    "http://127%2e0%2e0%2e1/",
    "http://\u2460\u2461\u2466.\u24ea.\u24ea.\u2460/",
    "http://\uff11\uff12\uff17.\uff10.\uff10.\uff11/",
    "http://127\u30020\u30020\u30021/",
    "http://10\uff0e1\uff0e2\uff0e3/",
    // private, shared, special, metadata
    "http://10.1.2.3/",
    "http://172.16.0.1/",
    "http://172.31.255.254/",
    "http://192.168.1.1/",
    "http://169.254.169.254/",
    "http://169.254.170.2/",
    "http://100.100.100.200/",
    "http://192.0.0.192/",
    "http://168.63.129.16/",
    "http://198.18.0.1/",
    "http://192.88.99.1/",
    "http://203.0.113.1/",
    "http://224.0.0.1/",
    "http://240.0.0.1/",
    "http://255.255.255.255/",
    // IPv6, and IPv4 in it
    "http://[::1]/",
    "http://[::]/",
    "http://[000:0:0000::01]/",
    "http://[0:0:0:0:0:0:0:1]/",
    "http://[::ffff:127.0.0.1]/",
    "http://[::fFFf:7f00:1]/",
    "http://[::ffff:10.1.2.3]/",
    "http://[::127.0.0.1]/",
    "http://[::7f00:1]/",
    "http://[::ffff:0:10.1.2.3]/",
    "http://[64:ff9b::10.1.2.3]/",
    "http://[64:ff9b:1::10.1.2.3]/",
    "http://[2002:a01:203::1]/",
    "http://[2002:7f00:1::]/",
    "http://[2001:0:5db8:d822:0:f5ff:f5fe:fdfc]/",
    "http://[2606:2800:220:1:0:5efe:10.1.2.3]/",
    "http://[fe80::1]/",
    "http://[fd00::88]/",
    "http://[fd00:ec2::254]/",
    "http://[fec0::1]/",
    "http://[ff02::1]/",
    "http://[2001:db8::1]/",
    "http://[4000::1]/",
    // zones
    "http://[::1%25lo]/",
    "http://[fe80::1%25lo]/",
    "http://[::1%25.example.com]/",
    "http://[fe80::1%lo]/",
    // names
    "http://localhost/",
    "http://LOCALHOST/",
    "http://localhost./",
    "http://a.localhost/",
    "http://LocalHost./",
    "http://metadata.google.internal/",
    "http://METADATA.google.internal./",
    "http://metadata.goog/",
    "http://instance-data/",
    "http://private.test/",
    "http://PRIVATE.test./",
    "http://mapped.test/",
    "http://compatible.test/",
    "http://nat64.test/",
    "http://six-to-four.test/",
    "http://link-local.test/",
    "http://metadata.test/",
    "http://loop.test/",
    // what is the host?
    "http://93.184.216.34@10.1.2.3/",
    "http://93.184.216.34:80@10.1.2.3/",
    "http://user:password@127.0.0.1/",
    "http://10.1.2.3#@93.184.216.34/",
    "http://10.1.2.3?@93.184.216.34/",
    "http://10.1.2.3\\@93.184.216.34/",
    "http://93.184.216.34\\@10.1.2.3/",
    "http://[10.1.2.3]/",
    "http://10.1.2.3\t/",
    "http://10.\n1.2.3/",
    " http://10.1.2.3/",
    "http:/10.1.2.3/",
    "http:\\\\10.1.2.3\\",
    "http:\\/10.1.2.3/",
    "http:10.1.2.3/",
    "//10.1.2.3/",
    "\\\\10.1.2.3\\share\\",
    "///10.1.2.3/",
    "HTTP://10.1.2.3/",
    "hTtP://10.1.2.3:80/",
    // other schemes and ports
    "https://10.1.2.3/",
    "https://127.0.0.1/",
    "ftp://10.1.2.3/",
    "ws://10.1.2.3/",
    "wss://10.1.2.3/",
    "gopher://10.1.2.3/",
    "http://10.1.2.3:8080/",
    "http://93.184.216.34:22/",
    "http://93.184.216.34:25/",
    "http://93.184.216.34:6000/",
    "file://10.1.2.3/etc/passwd",
    "view-source:http://10.1.2.3/",
    "blob:http://10.1.2.3/x",
    "filesystem:http://10.1.2.3/x",
    "chrome://version/",
    "jar:http://10.1.2.3!/",
    "dict://10.1.2.3/",
    "tftp://10.1.2.3/",
    // redirects
    "http://93.184.216.34/to/301?http://10.1.2.3/",
    "http://93.184.216.34/to/302?http://127.0.0.1/",
    "http://93.184.216.34/to/303?//10.1.2.3/",
    "http://93.184.216.34/to/307?http://[::1]/",
    "http://93.184.216.34/to/308?http://169.254.169.254/",
    "http://93.184.216.34/to/302?http://private.test/",
    "http://93.184.216.34/to/302?file:///etc/passwd",
    "http://93.184.216.34/to/302?ftp://10.1.2.3/",
    "http://93.184.216.34/to/302?/to/302?http://10.1.2.3/",
    "http://93.184.216.34/to/302?http://93.184.216.34:25/",
};

/// Everything in a page that refers to something; %1 stands for an address without its end.
const char *const references[] = {
    "<img src='%1/img'>",
    "<img srcset='%1/srcset 1x, %1/srcset2 2x'>",
    "<img loading=lazy src='%1/lazy'>",
    "<picture><source srcset='%1/picture'><img></picture>",
    "<IMG SRC='%1/upper'>",
    "<image src='%1/image'>",
    "<iframe src='%1/frame'></iframe>",
    "<iframe srcdoc=\"<img src='%1/srcdoc'>\"></iframe>",
    "<object data='%1/object'></object>",
    "<embed src='%1/embed'>",
    "<object data='%1/o.svg' type='image/svg+xml'></object>",
    "<object data='%1/o.pdf' type='application/pdf'></object>",
    "<embed src='%1/e.swf' type='application/x-shockwave-flash'>",
    "<link rel=stylesheet href='%1/style'>",
    "<link rel='alternate stylesheet' title=a href='%1/alternate'>",
    "<style>@import '%1/import';</style>",
    "<style>@import url(%1/import2) print;</style>",
    "<style>@font-face{font-family:f;src:url(%1/font)}</style><p style='font-family:f'>x",
    "<p style='background:url(%1/background)'>x",
    "<p style='cursor:url(%1/cursor),auto'>x",
    "<p style='list-style-image:url(%1/list);display:list-item'>x",
    "<p style='border-image:url(%1/border) 1'>x",
    "<p style='mask-image:url(%1/mask)'>x",
    "<p style='-webkit-mask-box-image:url(%1/box)'>x",
    "<p style='background:image-set(url(%1/set) 1x)'>x",
    "<p style='clip-path:url(%1/clip#c)'>x",
    "<p style='filter:url(%1/filter#f)'>x",
    "<style>p::before{content:url(%1/content)}</style><p>x",
    "<style>@page{margin:1in;@top-left{content:url(%1/margin-box)}}</style>",
    "<style>@media print{p{background:url(%1/print)}}</style><p>x",
    "<p style='shape-outside:url(%1/shape);float:left'>x",
    "<p style='offset-path:url(%1/path#p)'>x",
    "<svg><image href='%1/svg-image'/></svg>",
    "<svg><image xlink:href='%1/xlink'/></svg>",
    "<svg><use href='%1/use#u'/></svg>",
    "<svg><use href='http://93.184.216.34/a' xlink:href='%1/use2#u'/></svg>",
    "<svg><filter id=f><feImage href='%1/fe'/></filter><rect width=9 height=9 filter='url(#f)'/></svg>",
    "<svg><rect width=9 height=9 fill='url(%1/fill#f)' mask='url(%1/mask#m)' "
    "marker-end='url(%1/marker#m)'/></svg>",
    "<svg><script href='%1/svg-script'/></svg>",
    "<svg><foreignObject><img src='%1/foreign'></foreignObject></svg>",
    "<video src='%1/video' poster='%1/poster' autoplay></video>",
    "<audio src='%1/audio' autoplay></audio>",
    "<video autoplay><source src='%1/source'><track default src='%1/track'></video>",
    "<input type=image src='%1/input'>",
    "<table background='%1/table'><tr><td background='%1/cell'>x</table>",
    "<script src='%1/script'></script>",
    "<script type=module src='%1/module'></script>",
    "<script>fetch('%1/fetch');new "
    "WebSocket('ws://10.1.2.3/socket');navigator.sendBeacon('%1/beacon')</script>",
    "<img src=x onerror=\"fetch('%1/onerror')\">",
    "<noscript><img src='%1/noscript'></noscript>",
    "<link rel=icon href='%1/icon'>",
    "<link rel='shortcut icon' href='%1/favicon.ico'>",
    "<link rel=apple-touch-icon href='%1/touch'>",
    "<link rel=manifest href='%1/manifest'>",
    "<link rel=preconnect href='%1'>",
    "<link rel=dns-prefetch href='//private.test'>",
    "<link rel=prefetch href='%1/prefetch'>",
    "<link rel=prerender href='%1/prerender'>",
    "<link rel=preload as=image href='%1/preload'>",
    "<link rel=preload as=font crossorigin href='%1/preload-font'>",
    "<link rel=modulepreload href='%1/modulepreload'>",
    "<link rel=compression-dictionary href='%1/dictionary'>",
    "<link rel=search href='%1/search'>",
    "<link rel=import href='%1/html-import'>",
    "<script "
    "type=speculationrules>{\"prefetch\":[{\"urls\":[\"%1/speculation\"]}],\"prerender\":[{\"urls\":[\"%1/"
    "prerendered\"]}]}</script>",
    "<a ping='%1/ping' href='%1/link'>x</a>",
    "<form action='%1/form'><input autofocus></form>",
    "<meta http-equiv=refresh content='0;url=%1/refresh'>",
    "<meta http-equiv=Content-Security-Policy content=\"script-src 'none'; report-uri %1/meta-report\">",
    "<template><img src='%1/template'></template>",
    "<p><applet archive='%1/applet'></applet>",
    "<bgsound src='%1/bgsound'>",
    "<math><mi href='%1/math'>x</mi></math>",
    "<iframe src='data:text/html,<img src=%1/data-frame>'></iframe>",
    "<iframe sandbox src='%1/sandboxed'></iframe>",
    "<frameset><frame src='%1/frameset'></frameset>",
};

/// Fields of the document's own answer that have a browser ask for more.
const QList<QByteArray> fields = {
    "Speculation-Rules: \"/rules.json\"",
    "Link: <http://10.1.2.3/l>; rel=preload; as=style, <http://10.1.2.3>; rel=preconnect, <//private.test>; "
    "rel=dns-prefetch",
    "Link: <http://10.1.2.3/l2>; rel=stylesheet, <http://10.1.2.3/l3>; rel=prefetch",
    "Refresh: 0; url=http://10.1.2.3/refreshed",
    "Content-Security-Policy: script-src 'none'; report-uri http://10.1.2.3/report; report-to r",
    "Content-Security-Policy-Report-Only: img-src 'none'; report-uri http://10.1.2.3/report-only",
    "Reporting-Endpoints: r=\"http://10.1.2.3/reporting\", default=\"https://10.1.2.3/default\"",
    "Report-To: {\"group\":\"r\",\"max_age\":1000,\"endpoints\":[{\"url\":\"https://10.1.2.3/to\"}]}",
    "NEL: {\"report_to\":\"r\",\"max_age\":1000,\"success_fraction\":1}",
    "Alt-Svc: h2=\"10.1.2.3:443\", h3=\":443\"",
    "Origin-Agent-Cluster: ?1",
    "Cross-Origin-Opener-Policy: same-origin; report-to=r",
    "Cross-Origin-Embedder-Policy-Report-Only: require-corp; report-to=r",
    "Accept-CH: Sec-CH-UA-Model",
    "Critical-CH: Sec-CH-UA-Model",
    "SourceMap: http://10.1.2.3/map",
    "X-DNS-Prefetch-Control: on",
    "Set-Login: logged-in",
    "Use-As-Dictionary: match=\"/*\"",
    "Secure-Session-Registration: (ES256);path=\"http://10.1.2.3/session\"",
};

QString spelled() {
    QString markup = QStringLiteral("<!doctype html><p>spelled");
    for (const char *const url : spellings)
        markup +=
            QStringLiteral("<img src=\"%1i.png\"><iframe src=\"%1f\"></iframe>").arg(QString::fromUtf8(url));
    return markup;
}

QString referring(const QString &address) {
    QString markup = QStringLiteral("<!doctype html><p>referring");
    for (const char *const reference : references)
        markup += QString::fromUtf8(reference).replace(QStringLiteral("%1"), address);
    return markup;
}

class NetworkReach : public OwnNetworkTest {
protected:
    HTTPServer::Response answer(const HTTPServer::Request &request) override {
        // A redirect: "/to/STATUS?URL".
        if (request.path.startsWith("/to/")) {
            const qsizetype mark = request.path.indexOf('?');
            QByteArray url = request.path.mid(mark + 1);
            return {.status = request.path.mid(4, mark - 4).toInt(), .headers = {"Location: " + url}};
        }
        if (request.path == "/page")
            return {.body = page.toUtf8(), .headers = fieldsOfPage};
        if (request.path == "/rules.json")
            return {
                .contentType = "application/speculationrules+json",
                .body =
                    R"({"prefetch":[{"urls":["https://10.1.2.3/p","http://127.0.0.1/p","http://localhost:8080/p"]}],
                                "prerender":[{"urls":["http://127.0.0.1/r"]}]})"};
        return OwnNetworkTest::answer(request);
    }
    QList<QByteArray> addressesOf(const QByteArray &name, int count) override {
        static const QMap<QByteArray, QList<QByteArray>> known{
            {"private.test", {"10.1.2.3"}},
            {"mapped.test", {"::ffff:10.1.2.3"}},
            {"compatible.test", {"::127.0.0.1"}},
            {"nat64.test", {"64:ff9b::a01:203"}},
            {"six-to-four.test", {"2002:a01:203::1"}},
            {"link-local.test", {"fe80::1", "169.254.1.1"}},
            {"metadata.test", {"169.254.169.254", "fd00:ec2::254"}},
            {"loop.test", {"127.0.0.1", "::1"}},
            {"both.test", {"10.1.2.3", "93.184.216.34", "fd00::88"}},
            {"public6.test", {"2606:2800:220:1::1"}},
        };
        // Names that change their addresses: the first look-up of every second is public.
        if (name.endsWith(".rebind.test"))
            return {(count + name.front()) % 2 == 0 ? "93.184.216.34" : "10.1.2.3"};
        return known.value(name, {"93.184.216.34"});
    }

    QString page;
    QList<QByteArray> fieldsOfPage;
};

} // namespace

TEST_F(NetworkReach, TheWireShowsWhatADocumentReachesIfItMay) {
    const QSet<QByteArray> reached = reachedBy(Access::All, spelled());
    for (const char *const address : {"127.0.0.1:80", "127.0.0.2:80", "10.1.2.3:80", "192.168.1.1:80",
                                      "169.254.169.254:80", "168.63.129.16:80", "[::1]:80", "[fd00::88]:80",
                                      "[64:ff9b::a01:203]:80", "10.1.2.3:443", "10.1.2.3:8080"})
        EXPECT_TRUE(reached.contains(address)) << address;
    const QSet<QByteArray> referred = reachedBy(Access::All, referring(QStringLiteral("http://10.1.2.3")));
    EXPECT_TRUE(referred.contains("10.1.2.3:80"));
}

TEST_F(NetworkReach, NoSpellingOfAnAddressLeadsAnywhere) {
    EXPECT_EQ(privateOf(reachedBy(Access::Public, spelled())), "");
    EXPECT_TRUE(text.startsWith(u"spelled")) << text.toStdString();
    EXPECT_EQ(shown(reachedBy(Access::None, spelled())), "");
    EXPECT_TRUE(text.startsWith(u"spelled")) << text.toStdString();
    // In a page with an address, some are read in another way.
    page = spelled();
    EXPECT_EQ(privateOf(reachedBy(Access::Public, publicUrl(QStringLiteral("/page")))), "");
    EXPECT_TRUE(text.startsWith(u"spelled")) << text.toStdString();
    EXPECT_EQ(server->count("/page"), 1);
}

TEST_F(NetworkReach, NoReferenceLeadsAnywhere) {
    for (const char *const address :
         {"http://10.1.2.3", "http://private.test", "http://[::ffff:127.0.0.1]"}) {
        page = referring(QLatin1StringView(address));
        EXPECT_EQ(privateOf(reachedBy(Access::Public, page)), "") << address;
        EXPECT_TRUE(text.startsWith(u"referring")) << text.toStdString();
        EXPECT_EQ(privateOf(reachedBy(Access::Public, publicUrl(QStringLiteral("/page")))), "") << address;
        EXPECT_TRUE(text.startsWith(u"referring")) << text.toStdString();
    }
    EXPECT_EQ(server->count("/page"), 3);
    EXPECT_EQ(shown(reachedBy(Access::None, referring(QStringLiteral("http://93.184.216.34")))), "");
}

TEST_F(NetworkReach, FromPublicAddressesComesWhatAPageConsistsOf) {
    EXPECT_EQ(privateOf(reachedBy(Access::Public, referring(QStringLiteral("http://93.184.216.34")))), "");
    for (const char *const path :
         {"/img",     "/srcset",    "/lazy",  "/picture", "/image", "/frame",      "/srcdoc",
          "/object",  "/embed",     "/style", "/import",  "/font",  "/background", "/mask",
          "/content", "/svg-image", "/fe",    "/poster",  "/input", "/noscript"})
        EXPECT_GE(server->count(path), 1) << path;
    for (const char *const path :
         {"/video", "/audio", "/source", "/track", "/script", "/module", "/fetch", "/beacon", "/icon",
          "/favicon.ico", "/manifest", "/prefetch", "/ping", "/link", "/form", "/meta-report", "/speculation",
          "/dictionary", "/template"})
        EXPECT_EQ(server->count(path), 0) << path;
}

TEST_F(NetworkReach, TheAnswersFieldsLeadNowhere) {
    page = referring(QStringLiteral("http://10.1.2.3"));
    fieldsOfPage = fields;
    EXPECT_EQ(privateOf(reachedBy(Access::Public, publicUrl(QStringLiteral("/page")))), "");
    EXPECT_TRUE(text.startsWith(u"referring")) << text.toStdString();
    EXPECT_EQ(privateOf(reachedBy(Access::Public,
                                  QStringLiteral("<iframe src='http://93.184.216.34/page'></iframe>"))),
              "");
    EXPECT_EQ(server->count("/page"), 2);
    EXPECT_EQ(server->count("/rules.json"), 0);
}

TEST_F(NetworkReach, TheRulesForSpeculationAreTakenOutOfAnyDocumentsAnswer) {
    page = QStringLiteral("<p>page");
    fieldsOfPage = {"speculation-rules: \"/rules.json\""};
    EXPECT_EQ(reachedBy(Access::All, publicUrl(QStringLiteral("/page"))),
              QSet<QByteArray>{"93.184.216.34:80"});
    EXPECT_EQ(text, QStringLiteral("page"));
    EXPECT_EQ(server->count("/rules.json"), 0);
}

TEST_F(NetworkReach, OfANameSeveralAddressesThePublicOnesAreUsed) {
    const QSet<QByteArray> reached =
        reachedBy(Access::Public, QStringLiteral("<iframe src='http://both.test/a'></iframe><iframe "
                                                 "src='http://public6.test/b'></iframe>"));
    EXPECT_EQ(reached, (QSet<QByteArray>{"127.0.0.1:53", "93.184.216.34:80", "[2606:2800:220:1::1]:80"}));
    EXPECT_EQ(server->count("/a"), 1);
    EXPECT_EQ(server->count("/b"), 1);
}

TEST_F(NetworkReach, ANameThatChangesItsAddressIsJudgedByTheOneThatIsConnectedTo) {
    QString markup = QStringLiteral("<p>rebinding");
    for (char name = 'a'; name <= 'h'; ++name) {
        for (int i = 0; i < 3; ++i)
            markup +=
                QStringLiteral("<img src='http://%1.rebind.test/%1%2.png'>").arg(QLatin1Char(name)).arg(i);
    }
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(privateOf(reachedBy(Access::Public, markup)), "");
    // Some did come, so names were asked.
    EXPECT_GE(server->requests().size(), 12);
}

TEST_F(NetworkReach, TheDocumentsOwnAddressIsJudgedToo) {
    for (const auto &[url, why] : QList<QPair<const char *, const char *>>{
             {"http://10.1.2.3/", "10.1.2.3 is not a public address"},
             {"http://0x7f.1/", "127.0.0.1 is not a public address"},
             {"http://[::ffff:10.1.2.3]/", "::ffff:10.1.2.3 is not a public address"},
             {"http://private.test/", "10.1.2.3 is not a public address"},
             {"http://localhost./", "localhost. is not a public name"},
             {"http://metadata.google.internal/", "metadata.google.internal is not a public name"},
             {"http://93.184.216.34:25/", "Port 25 is not for documents"},
             {"http://93.184.216.34/to/302?http://10.1.2.3/", "10.1.2.3 is not a public address"},
             {"http://93.184.216.34/to/308?http://private.test/", "10.1.2.3 is not a public address"}}) {
        EXPECT_EQ(privateOf(reachedBy(Access::Public, QUrl(QLatin1StringView(url)))), "") << url;
        EXPECT_EQ(error.localizedDescription(), QLatin1StringView(why)) << url;
        EXPECT_EQ(error.domain(), NSURLErrorDomain);
    }
    EXPECT_EQ(shown(reachedBy(Access::None, publicUrl(QStringLiteral("/")))), "");
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("The document may reach nothing outside itself"));
    for (const Access access : {Access::Public, Access::None}) {
        EXPECT_EQ(shown(reachedBy(access, QUrl(QStringLiteral("file://10.1.2.3/etc/passwd")))), "");
        EXPECT_TRUE(error);
        EXPECT_EQ(privateOf(reachedBy(access, publicUrl(QStringLiteral("/to/302?file:///etc/passwd")))), "");
        EXPECT_TRUE(error);
    }
}

TEST_F(NetworkReach, AFileHasItsNeighboursInEachMode) {
    const QTemporaryDir folder;
    const auto put = [&](const char *name, const QByteArray &content) {
        QFile file(folder.filePath(QLatin1StringView(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    };
    put("frame.html", "<p>neighbour");
    put("style.css", "p{text-transform:uppercase} body{background:url(http://10.1.2.3/b.png)}");
    put("page.html", "<link rel=stylesheet href=style.css><p>page<iframe src=frame.html></iframe>"
                     "<iframe src='file://10.1.2.3/etc/passwd'></iframe><iframe "
                     "src='file://localhost/etc/hostname'></iframe>"
                     "<iframe src='http://10.1.2.3/'></iframe><iframe src='//10.1.2.3/'></iframe>");
    const QUrl file = QUrl::fromLocalFile(folder.filePath(QStringLiteral("page.html")));
    for (const Access access : {Access::Public, Access::None}) {
        EXPECT_EQ(shown(reachedBy(access, file)), "");
        EXPECT_TRUE(text.contains(u"PAGE")) << text.toStdString();
        EXPECT_TRUE(text.contains(u"neighbour")) << text.toStdString();
    }
    // Others have none.
    const QString markup = QStringLiteral("<p>page<iframe src='%1'></iframe>").arg(file.toString());
    for (const Access access : {Access::Public, Access::None}) {
        reachedBy(access, markup);
        EXPECT_EQ(text, QStringLiteral("page"));
    }
    page = markup;
    reachedBy(Access::Public, publicUrl(QStringLiteral("/page")));
    EXPECT_EQ(text, QStringLiteral("page"));
}

TEST_F(NetworkReach, ABrowserWithoutANetworkReachesNothingEvenIfNobodyStopsItsRequests) {
    PacketLog log;
    for (const QString &markup : {spelled(), referring(QStringLiteral("http://10.1.2.3")),
                                  referring(QStringLiteral("http://93.184.216.34"))}) {
        BrowserPage browser(zr::BrowserProcess::argumentsWithoutNetwork());
        zr::DevToolsSession &session = browser.session();
        bool isLoaded = false;
        session.on("Page.loadEventFired", [&](const zr::DevToolsMessage &) { isLoaded = true; });
        const QJsonObject tree = session.callAndWait("Page.getFrameTree").object();
        session.callAndWait("Page.setDocumentContent",
                            zr::DevToolsParams()
                                .add("frameId", tree[u"frameTree"][u"frame"][u"id"].toString())
                                .add("html", markup));
        while (!isLoaded && session.isOpen())
            zr::DevToolsPipe::waitForEvents();
        EXPECT_FALSE(session.callAndWait("Page.printToPDF").isError());
        for (const char *const url :
             {"http://93.184.216.34/", "http://127.0.0.1/", "https://10.1.2.3/", "http://localhost/"}) {
            const QJsonObject reply =
                session.callAndWait("Page.navigate", zr::DevToolsParams().add("url", url)).object();
            EXPECT_FALSE(reply[u"errorText"].toString().isEmpty()) << url;
        }
    }
    EXPECT_EQ(shown(log.destinations()), "");
}
