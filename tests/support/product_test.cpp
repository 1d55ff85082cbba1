// The product identity: its constants, product key and derived texts.
#include "support/product.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(VersionText, WritesTheFourPartsWithDots)
{
    const struct {
        std::uint64_t version;
        const wchar_t* text;
    } cases[] = {
        {kProductVersion, L"6.3.7.1"},
        {0, L"0.0.0.0"},
        {0x000A000B000C000Dull, L"10.11.12.13"},
        {0xFFFFFFFFFFFFFFFFull, L"65535.65535.65535.65535"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionText(c.version), c.text) << c.text;
}

TEST(ProductIdentity, Constants)
{
    EXPECT_EQ(kProductCode, 518);
    EXPECT_EQ(ProductCatalogue(518), L"Korvane 6");
    EXPECT_EQ(std::wstring(kVersionLabel), L"6.03g");
    EXPECT_EQ(kProductVersion, 0x0006000300070001ull);
    // ProductCatalogue throws std::logic_error for a code it does not know.
    EXPECT_THROW(ProductCatalogue(519), std::logic_error);
    try {
        ProductCatalogue(0);
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "logic error");
    }
}

// Every exact-case occurrence of the short product name is replaced. Text that already holds the
// localized name stays the same, and empty text stays empty.
TEST(ProductIdentity, LocalizeProductName)
{
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"Korvane 6", L"Korvaline 6"},
        {L"Korvaline 6", L"Korvaline 6"},  // already localized: unchanged
        {L"Korvane and Korvane", L"Korvaline and Korvaline"},
        {L"korvane KORVANE", L"korvane KORVANE"},  // exact case only
        {L"", L""},
    };
    for (const Case& c : cases) {
        std::wstring text = c.in;
        LocalizeProductName(text);
        EXPECT_EQ(text, c.out);
    }
}

// The sample publisher's details reach nobody: numbers in the "+00" form,
// addresses in the reserved .example domain; the About box's site is the
// host of the program list's web page.
TEST(PublisherDetails, TheSampleReachesNobody)
{
    for (const std::wstring number : {kPublisherTelephone, kPublisherFax})
        EXPECT_EQ(number.rfind(L"+00 ", 0), 0u) << number;
    const std::wstring email = kPublisherEmail;
    ASSERT_NE(email.find(L'@'), std::wstring::npos);
    const std::wstring site = kPublisherWebSite;
    const std::wstring page = kPublisherWebPage;
    const std::wstring scheme = L"https://";
    ASSERT_EQ(page.rfind(scheme, 0), 0u);
    const std::wstring host = page.substr(scheme.size(), page.find(L'/', scheme.size()) - scheme.size());
    EXPECT_EQ(host, site);
    const auto reserved = [](const std::wstring& domain) {
        const std::wstring suffix = L".example";
        // The size check needs at least one character before ".example", so ".example" alone does
        // not count.
        return domain.size() > suffix.size() &&
            domain.compare(domain.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    EXPECT_TRUE(reserved(email.substr(email.find(L'@') + 1))) << email;
    EXPECT_TRUE(reserved(host)) << host;
}

}  // namespace
