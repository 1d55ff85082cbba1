// The identity of the one product this installer installs: its code, names,
// version, maker and the maker's contact details, the product key that names it in the registry and in
// its folders, and where its uninstall registration lives.
#pragma once

#include <cstdint>
#include <string>

// The product this installer installs.
inline constexpr int kProductCode = 518;
inline constexpr wchar_t kVersionLabel[] = L"6.03g";
// 6.3.7.1 in version-resource layout: (MS pair 6, 3) << 32 | (LS pair 7, 1).
inline constexpr std::uint64_t kProductVersion = 0x0006000300070001ull;
inline constexpr wchar_t kProductNameFrench[] = L"Korvane";
inline constexpr wchar_t kProductNameOther[] = L"Korvaline";
inline constexpr wchar_t kMakerName[] = L"Arvell & Divizere";

// The publisher's contact details, the one place that states them: the
// program list ("URLInfoAbout", "HelpLink", "URLUpdateInfo",
// "HelpTelephone") and the About box take them from here. A release of the
// real product sets its own; the sample's reach nobody (numbers in the
// "+00" form, addresses in the reserved .example domain).
// The postal address below the maker's name, one line per "\n".
inline constexpr wchar_t kPublisherPostalAddress[] = L"1 Example Street\n00000 Sample Town";
inline constexpr wchar_t kPublisherTelephone[] = L"+00 0 00 00 00 00";
inline constexpr wchar_t kPublisherFax[] = L"+00 0 00 00 00 01";
inline constexpr wchar_t kPublisherEmail[] = L"contact@arvell-divizere.example";
// The web address in its two forms: the product's page, which the program
// list opens, and the site as the About box prints it.
inline constexpr wchar_t kPublisherWebPage[] = L"https://www.arvell-divizere.example/korvane";
inline constexpr wchar_t kPublisherWebSite[] = L"www.arvell-divizere.example";
// The uninstall keys, below HKEY_LOCAL_MACHINE; a product's own key is the
// subkey named by its product key.
inline constexpr wchar_t kUninstallRootKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The language the last run recorded, a REG_DWORD of the product's uninstall key.
inline constexpr wchar_t kLanguageValue[] = L"AvLanguage";

// A file version as its four parts with dots between them ("6.3.7.1" for
// kProductVersion).
std::wstring VersionText(std::uint64_t version);

// The product key of a product code ("Korvane 6" for 518); raises
// std::logic_error("logic error") for a code without a row.
std::wstring ProductCatalogue(int productCode);

// The product key with "Korvane" replaced by "Korvaline" everywhere (exact
// case); applied for every language but French.
void LocalizeProductName(std::wstring& text);
