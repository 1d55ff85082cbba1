// The program list's entry and the product path value: the twelve values and
// the three package managers read, in their order and types, the recorder's view of a new and of an existing key,
// and what a rollback makes of each.
#include "install/registration.h"
#include "support/product.h"

#include "platform/fault_injection.h"
#include "platform/memory_registry.h"
#include "tests/platform/scratch.h"
#include "tests/uninstall/machine.h"
#include "uninstall/uninstall_log.h"

#include <gtest/gtest.h>

namespace {

using namespace av::platform;

constexpr wchar_t kKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane 6";

// Members are built in declaration order, so each one exists before the next uses it: the file
// system, then the in-memory registry, then the machine, then the uninstall log. Every test gets a
// fresh scratch folder and an empty registry.
class Registration : public testing::Test {
protected:
    av::test::scratch_folder scratch;
    file_system& fs = system_file_system();
    memory_registry registry {fs};
    av::test::machine_of sandbox {fs, registry, scratch.path()};
    UninstallLog log {sandbox};

    // These are the inputs every registering test passes; the expectations are checked against its
    // fields. For example, sizeKiB 5321 is read back as EstimatedSize 5321, and language 1 as
    // AvLanguage 1.
    UninstallRegistration Values() const
    {
        UninstallRegistration v;
        v.productKey = L"Korvane 6";
        v.displayName = L"Korvaline 6.03g";
        v.uninstallerPath = L"C:\\Program Files\\Arvell & Divizere\\Korvaline 6\\Uninstall.exe";
        v.mainProgramPath = L"C:\\Program Files\\Arvell & Divizere\\Korvaline 6\\Korvane.exe";
        v.displayVersion = L"6.3.7.1";
        v.publisher = L"Arvell & Divizere";
        v.language = 1;
        v.installFolder = L"C:\\Program Files\\Arvell & Divizere\\Korvaline 6";
        v.sizeKiB = 5321;
        return v;
    }

    // read_value returns an error code, where nonzero means the read failed. A failed read and a
    // value that is not a string both become "<missing>", so a test can compare that text
    // directly.
    std::wstring StringOf(const std::wstring& path, const std::wstring& name)
    {
        registry_value value;
        std::wstring text;
        if (read_value(registry, path, name, value) || !value_as_string(value, text))
            return L"<missing>";
        return text;
    }

    void SetUp() override
    {
        // The log is given the same display name and product key as Values() before any test
        // records into it.
        log.SetProduct(L"Korvaline 6.03g", L"Korvane 6");
        // Windows always has the key that holds the programs' entries.
        std::unique_ptr<registry_key> root;
        bool created = false;
        // The in-memory registry starts empty, so the parent of the program list's entries is made
        // here. ASSERT_FALSE checks that the returned error code is empty.
        ASSERT_FALSE(create_key(
            registry, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", key_access::all, root, created));
    }
};

TEST_F(Registration, FirstInstallationWritesFifteenValuesInOrderAndARollbackDeletesTheKey)
{
    // register_uninstall reports success as true, unlike the platform calls, whose empty error
    // code means success.
    ASSERT_TRUE(register_uninstall(registry, log, Values()));

    std::unique_ptr<registry_key> key;
    ASSERT_FALSE(open_key(registry, kKeyPath, key_access::read, key));
    std::vector<std::wstring> names;
    // value_names lists the names in the order the registry keeps them, so the comparison below
    // checks the order of the writes as well as which names are present.
    ASSERT_FALSE(key->value_names(names));
    const std::vector<std::wstring> expected = {L"DisplayName", L"UninstallString", L"DisplayIcon", L"DisplayVersion",
        L"Publisher", L"URLInfoAbout", L"HelpLink", L"URLUpdateInfo", L"HelpTelephone", L"NoModify", L"NoRepair",
        L"AvLanguage", L"QuietUninstallString", L"InstallLocation", L"EstimatedSize"};
    EXPECT_EQ(names, expected);

    // The publisher's contact details are those of the product's identity:
    // its web page in all three places, its telephone number.
    for (const wchar_t* name : {L"URLInfoAbout", L"HelpLink", L"URLUpdateInfo"})
        EXPECT_EQ(StringOf(kKeyPath, name), kPublisherWebPage) << name;
    EXPECT_EQ(StringOf(kKeyPath, L"HelpTelephone"), kPublisherTelephone);

    // A package manager runs the quiet command as it stands: the path with
    // its spaces quoted, then the uninstaller's silent switch.
    EXPECT_EQ(StringOf(kKeyPath, L"QuietUninstallString"),
        L"\"C:\\Program Files\\Arvell & Divizere\\Korvaline 6\\Uninstall.exe\" /S");
    EXPECT_EQ(StringOf(kKeyPath, L"InstallLocation"), Values().installFolder);

    // Paths with spaces stay unquoted; strings carry their terminator.
    registry_value uninstall;
    ASSERT_FALSE(key->query_value(L"UninstallString", uninstall));
    EXPECT_EQ(uninstall.type, reg_sz);
    // The data is UTF-16 with its terminating null: a path of n characters takes (n + 1) * 2
    // bytes.
    EXPECT_EQ(uninstall.data.size(), (Values().uninstallerPath.size() + 1) * 2);
    // The icon is the main program followed by ",0", its first icon.
    EXPECT_EQ(StringOf(kKeyPath, L"DisplayIcon"), Values().mainProgramPath + L",0");
    EXPECT_EQ(StringOf(kKeyPath, L"DisplayVersion"), L"6.3.7.1");
    // value_as_dword fails for any type other than a DWORD, so each of these four must have been
    // written as a number.
    for (const auto& [name, number] :
        {std::pair {L"NoModify", 1u}, {L"NoRepair", 1u}, {L"AvLanguage", 1u}, {L"EstimatedSize", 5321u}}) {
        registry_value value;
        std::uint32_t read = 0;
        ASSERT_FALSE(key->query_value(name, value));
        ASSERT_TRUE(value_as_dword(value, read)) << name;
        EXPECT_EQ(read, number) << name;
    }
    // The handle is released before the rollback deletes the key.
    key.reset();

    // The whole registration is one log entry of kind UninstallKey. It has no backup path because
    // the key did not exist before.
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries.back().kind, UninstallLogEntry::UninstallKey);
    EXPECT_TRUE(log.entries.back().succeeded);
    EXPECT_TRUE(log.entries.back().backupPath.empty());

    log.RollBack();
    // After the rollback, open_key reports system error 2 (file not found): the key is gone.
    EXPECT_EQ(open_key(registry, kKeyPath, key_access::read, key), std::error_code(2, std::system_category()));
}

TEST_F(Registration, ExistingKeyIsSavedBeforeItChangesAndARollbackRestoresIt)
{
    std::unique_ptr<registry_key> key;
    bool created = false;
    // This earlier key, with two values of its own, stands for an older installation already
    // present.
    ASSERT_FALSE(create_key(registry, kKeyPath, key_access::all, key, created));
    ASSERT_FALSE(key->set_value(L"DisplayName", string_value(L"Korvane 6.03f")));
    ASSERT_FALSE(key->set_value(L"AvLanguage", dword_value(0)));
    key.reset();

    ASSERT_TRUE(register_uninstall(registry, log, Values()));
    EXPECT_EQ(StringOf(kKeyPath, L"DisplayName"), L"Korvaline 6.03g");
    ASSERT_EQ(log.entries.size(), 1u);
    // Because the key existed, its entry names the saved copy that a rollback restores from.
    EXPECT_FALSE(log.entries.back().backupPath.empty());

    log.RollBack();
    // The saved copy comes back whole: the old name returns, and each value the registration added
    // is gone again.
    EXPECT_EQ(StringOf(kKeyPath, L"DisplayName"), L"Korvane 6.03f");
    for (const wchar_t* name : {L"UninstallString", L"QuietUninstallString", L"InstallLocation", L"EstimatedSize"}) {
        registry_value value;
        // read_value returns a nonzero error for a missing value, so EXPECT_TRUE checks that the
        // value is absent.
        EXPECT_TRUE(read_value(registry, kKeyPath, name, value)) << name;  // an error: no such value
    }
}

TEST(RegistrationValues, SizeInKiBRoundsUp)
{
    EXPECT_EQ(SizeInKiB(0), 0u);
    EXPECT_EQ(SizeInKiB(1), 1u);
    EXPECT_EQ(SizeInKiB(1024), 1u);
    // A byte past a whole KiB counts as one more: 1025 bytes give 2.
    EXPECT_EQ(SizeInKiB(1025), 2u);
    // 5 GiB is 5 << 30 bytes, which is 5 << 20 KiB.
    EXPECT_EQ(SizeInKiB(5ull << 30), 5u << 20);
    // The largest input is 2^54 KiB, more than 32 bits can hold, so the result stops at
    // 0xFFFFFFFF.
    EXPECT_EQ(SizeInKiB(~0ull), 0xFFFFFFFFu);
}

TEST_F(Registration, AFailedDisplayNameFailsTheRegistrationButWritesTheRest)
{
    fault_plan plan;
    // The wrapper sits over the fixture's registry, so writes that get through it can be read back
    // through registry by StringOf.
    faulty_registry faulty(registry, plan);
    av::test::machine_of faultyMachine {fs, faulty, scratch.path()};
    UninstallLog faultyLog {faultyMachine};
    faultyLog.SetProduct(L"Korvaline 6.03g", L"Korvane 6");
    // The subject is the value's full path, so only the write of DisplayName under some key fails.
    plan.fail_when([](operation op, const std::wstring& subject) {
        return op == operation::set_value && subject.ends_with(L"\\DisplayName");
    });

    EXPECT_FALSE(register_uninstall(faulty, faultyLog, Values()));
    // The failure of one value does not stop the writes after it.
    EXPECT_EQ(StringOf(kKeyPath, L"UninstallString"), Values().uninstallerPath);
    ASSERT_EQ(faultyLog.entries.size(), 1u);
    EXPECT_FALSE(faultyLog.entries.back().succeeded);
}

TEST_F(Registration, AnExistingKeyThatCannotBeSavedIsLeftUntouched)
{
    std::unique_ptr<registry_key> key;
    bool created = false;
    ASSERT_FALSE(create_key(registry, kKeyPath, key_access::all, key, created));
    ASSERT_FALSE(key->set_value(L"DisplayName", string_value(L"Korvane 6.03f")));
    key.reset();
    fault_plan plan;
    faulty_registry faulty(registry, plan);
    av::test::machine_of faultyMachine {fs, faulty, scratch.path()};
    UninstallLog faultyLog {faultyMachine};
    faultyLog.SetProduct(L"Korvaline 6.03g", L"Korvane 6");
    // Every save of a key fails, so the existing key cannot be backed up.
    plan.fail_when([](operation op, const std::wstring&) { return op == operation::save_key; });

    EXPECT_FALSE(register_uninstall(faulty, faultyLog, Values()));
    EXPECT_EQ(StringOf(kKeyPath, L"DisplayName"), L"Korvane 6.03f");
    // With no backup, nothing is written: UninstallString never appears.
    EXPECT_EQ(StringOf(kKeyPath, L"UninstallString"), L"<missing>");
    ASSERT_EQ(faultyLog.entries.size(), 1u);
    EXPECT_FALSE(faultyLog.entries.back().succeeded);
    // Rolling back an entry that did not succeed leaves the old key as it stands.
    faultyLog.RollBack();
    EXPECT_EQ(StringOf(kKeyPath, L"DisplayName"), L"Korvane 6.03f");
}

TEST_F(Registration, AKeyThatCannotBeCreatedMeansNothingWrittenAndNothingRecorded)
{
    fault_plan plan;
    faulty_registry faulty(registry, plan);
    plan.fail_when([](operation op, const std::wstring&) { return op == operation::create_key; });
    // Here only the registry is faulty, while the fixture's log records. Key creation fails before
    // anything is logged.
    EXPECT_FALSE(register_uninstall(faulty, log, Values()));
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(Registration, ProductPathValueIsWrittenUnquotedUnderTheMakersKey)
{
    const std::wstring program = L"C:\\Program Files\\Arvell & Divizere\\Korvaline 6\\Korvane.exe";
    ASSERT_TRUE(register_product_path(registry, L"Arvell & Divizere", L"Korvane 6", program));
    // The value sits under Software\<maker> with the name "<product> Path", and holds the path as
    // given, spaces and all, without quotes.
    EXPECT_EQ(StringOf(L"Software\\Arvell & Divizere", L"Korvane 6 Path"), program);

    fault_plan plan;
    faulty_registry faulty(registry, plan);
    // Any failed value write makes register_product_path return false.
    plan.fail_when([](operation op, const std::wstring&) { return op == operation::set_value; });
    EXPECT_FALSE(register_product_path(faulty, L"Arvell & Divizere", L"Korvane 6", program));
}

}  // namespace
