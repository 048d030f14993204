/*
 * Tries to load a message module from a table of paths and checks which ones load and what each
 * refusal says. A refusal must name both its cause and the path that was tried. The one path that
 * loads must yield the very module messageModule() hands out, and that module is then tried on
 * decoding and encoding a header.
 */
#include "MessageModule.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>

using namespace zeptora::mail;

TEST(MessageModuleTest, OnlyTheModuleItselfLoadsAndAFailureSaysWhy) {
    const std::string folder = QCoreApplication::applicationDirPath().toStdString();
    const std::string beside = folder + "/zptmail-message.so";
    // foreign("old") gives foreign-old/zptmail-message.so under the program's folder. These files
    // bear the same name as the real module, so only their content can get them refused.
    const auto foreign = [&](const char* name) { return folder + "/foreign-" + name + "/zptmail-message.so"; };
    const struct {
        const char* name;
        std::string path;
        bool loads;
        const char* why; // what the reason names
    } cases[] = {
        {"no such file", "/nonexistent/zptmail-message.so", false, "/nonexistent/zptmail-message.so"},
        {"a library without the entry", "libm.so.6", false, "zptmail_message_module"},
        {"a module from before modules told their layout", foreign("old"), false, "of another version"},
        {"a module of another version", foreign("version"), false, "of another version (version 1"},
        {"a module whose table has another size", foreign("size"), false, "of another version"},
        {"a module whose headers have another size", foreign("header"), false, "16-byte headers"},
        {"the module beside the program", beside, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const MessageModule* module = loadMessageModule(c.path, &why);
        ASSERT_EQ(module != nullptr, c.loads) << why;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        if (!c.loads) {
            EXPECT_NE(why.find(c.path), std::string::npos) << "named: " << why;
        }
        // The refused cases end here, since there is no module to call.
        if (module == nullptr)
            continue;
        // The one the clients use, and it does GMime's work.
        EXPECT_EQ(module, &messageModule());
        // The encoded word holds UTF-8 octets: =C3=BC is ü and =C3=9F is ß.
        const auto headers = module->headersOf("Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n\r\n");
        ASSERT_EQ(headers.size(), 1U);
        EXPECT_EQ(headers[0].value, "Grüße");
        EXPECT_EQ(module->encodedHeader("Subject", "Grüße", false), "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\n");
    }
}
