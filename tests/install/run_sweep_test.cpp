// The installation run itself failed at every operation of its machine in
// turn - fresh installation, reinstallation, and update from an older
// version with its log and its shortcuts: whenever the run fails, the files
// and the registry are exactly as before (status "Installation failed (Error
// Code ...)."; "-1" when the product path value was refused); when a later
// step fails, the run goes on to its end with that step's line ending
// "Failed". Natively every call of the machine of tests/install/run_machine.h
// is failed in turn; under Wine a sample of them, for a fresh installation, on
// the real files, registry, shell links and access rights (the known folders
// inside the scratch folder, the product's run a stand-in, since Wine's
// RegRestoreKeyW restores nothing, the situations with an earlier key are
// swept natively only).
#include "install/installation_run.h"

#include "app/install_app.h"
#include "install/install_display.h"
#include "install/recovery.h"
#include "payload/archive_builder.h"
#include "payload/payload.h"
#include "tests/app/installer_strings.h"
#include "tests/install/run_fixture.h"
#include "tests/install/run_machine.h"
#include "tests/lang/message_table.h"
#include "tests/platform/scratch.h"
#include "tests/uninstall/machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#ifndef _WIN32
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace {

using av::test::join;
using av::test::RecordingPage;
using av::test::SamplePayload;

const std::wstring kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane 6";
const std::wstring kMakerKey = L"Software\\Arvell & Divizere";

// The machine a sweep runs on: natively the scratch folder's own
// (run_machine); under Wine the real files, registry, shell links and access
// rights with the scratch folder's known folders and a stand-in product.
class sweep_machine {
public:
    explicit sweep_machine(const std::wstring& root)
        : base(root)
    {
#ifdef _WIN32
        ClearRegistry();
#endif
    }
    ~sweep_machine()
    {
#ifdef _WIN32
        ClearRegistry();
#endif
    }
    sweep_machine(const sweep_machine&) = delete;
    sweep_machine& operator=(const sweep_machine&) = delete;

    av::test::run_machine base;
#ifdef _WIN32
    const av::platform::machine machine {av::platform::system_file_system(), av::platform::system_registry(),
        base.folders, base.processes, av::platform::system_shell_links(), av::platform::system_access_rights()};
#else
    const av::platform::machine& machine = base.machine;
#endif
    av::platform::fault_plan& plan = base.plan;
    av::platform::faulty_machine faulty {machine, plan};

private:
    void ClearRegistry()
    {
        for (const std::wstring& key : {kUninstallKey, kMakerKey}) {
            std::unique_ptr<av::platform::registry_key> parent;
            const std::size_t cut = key.find_last_of(L'\\');
            if (!av::platform::open_key(machine.registry, key.substr(0, cut), av::platform::key_access::all, parent))
                (void)parent->delete_subkey_tree(key.substr(cut + 1));
        }
    }
};

// --- Every operation of the machine failed in turn --------------------------

enum class Situation { FreshInstall, Reinstall, Update };

const char* Name(Situation s)
{
    switch (s) {
    case Situation::FreshInstall:
        return "FreshInstall";
    case Situation::Reinstall:
        return "Reinstall";
    case Situation::Update:
        return "Update";
    }
    return "?";
}

// The page, noting where in the machine's calls each step's line began.
class SweepPage : public RecordingPage {
public:
    explicit SweepPage(const av::platform::fault_plan& plan)
        : plan_(plan)
    {
    }
    void AppendLogLine(const std::wstring& text, bool separator) override
    {
        if (text == L"Shortcuts Creation..." || text == L"Registry Data Writing..." ||
            text == L"Installation Data Writing...")
            stepStarts[text] = plan_.count();
        RecordingPage::AppendLogLine(text, separator);
    }
    std::map<std::wstring, std::size_t> stepStarts;

private:
    const av::platform::fault_plan& plan_;
};

class RunSweep : public testing::TestWithParam<Situation> {
protected:
    test::ScopedMessageTable messages {test::InstallerStrings()};
    test::ScopedLanguage english {1};
    const std::string payload = SamplePayload();

    bool RunOn(CInstallApp& app, RecordingPage& page, const av::platform::machine& machine)
    {
        av::imemstream stream(payload.data(), payload.size());
        return run_installation(app, page, machine, stream);
    }

    struct world {
        av::test::scratch_folder scratch;
        sweep_machine m {scratch.path()};
        std::wstring installFolder, menuFolder;

        explicit world(const std::wstring& parent = {})
            : scratch(parent)
            , installFolder(join(m.base.folder(av::platform::csidl::program_files), L"Korvaline 6"))
            , menuFolder(join(m.base.folder(av::platform::csidl::common_programs), L"Korvaline 6"))
        {
        }
        struct state {
            av::test::tree_snapshot files;
            av::test::key_snapshot uninstallKey, makerKey;
        };
        state snapshot()
        {
            return {av::test::snapshot_tree(scratch.path()), av::test::snapshot_key(m.machine.registry, kUninstallKey),
                av::test::snapshot_key(m.machine.registry, kMakerKey)};
        }
    };

    static void Prepare(CInstallApp& app, world& w)
    {
        app.m_strInstallFolder = w.installFolder;
        app.m_strStartMenuFolder = w.menuFolder;
        app.m_bStartMenuShortcut = true;
        app.m_bDesktopShortcut = true;
    }

    // The machine of the situation: nothing, the same version installed, or
    // an older version with its log and its shortcuts under its own name.
    void Install(Situation situation, world& w)
    {
        if (situation == Situation::FreshInstall)
            return;
        {
            CInstallApp earlier(L"AvSweepEarlier", w.m.machine);
            Prepare(earlier, w);
            earlier.m_uninstallLog.Load(std::wstring());
            RecordingPage page;
            ASSERT_TRUE(RunOn(earlier, page, w.m.machine));
        }
        if (situation != Situation::Update)
            return;
        // Make it 6.03f: its shortcuts renamed, its log rewritten to say so.
        auto& fs = w.m.machine.files;
        const std::wstring logPath = join(w.installFolder, L"Uninstall.ulog");
        UninstallLog current(w.m.machine);
        current.Load(logPath);
        UninstallLog older(w.m.machine);
        older.SetProduct(L"Korvaline 6.03f", L"Korvane 6");
        for (UninstallLogEntry e : current.previousEntries) {
            if (e.path.ends_with(L"Korvaline 6.03g.lnk")) {
                const std::wstring renamed = e.path.substr(0, e.path.size() - 9) + L"6.03f.lnk";
                ASSERT_FALSE(fs.move_file(e.path, renamed));
                e.path = renamed;
            }
            older.entries.push_back(e);
        }
        ASSERT_FALSE(fs.set_attributes(logPath, av::platform::attr_normal));
        ASSERT_TRUE(older.Write(logPath, w.installFolder, w.menuFolder));
    }

    // The application as the start-up leaves it in the situation, on the
    // world's machine with its faults, and a plan that has counted nothing.
    void Configure(CInstallApp& app, Situation situation, world& w)
    {
        Prepare(app, w);
        app.m_uninstallLog.Load(
            situation == Situation::FreshInstall ? std::wstring() : join(w.installFolder, L"Uninstall.ulog"));
        if (situation == Situation::Reinstall)
            app.m_nUpdateState = SameVersion;
        if (situation == Situation::Update) {
            app.m_nUpdateState = Upgrade;
            app.m_nPreviousVersion = 0x0006000300060009ull;
        }
        w.m.plan.reset();
    }

    static void ExpectSame(const world::state& expected, const world::state& actual)
    {
        EXPECT_EQ(av::test::snapshot_diff(expected.files, actual.files), "");
        EXPECT_EQ(av::test::snapshot_diff(expected.uninstallKey, actual.uninstallKey), "");
        EXPECT_EQ(av::test::snapshot_diff(expected.makerKey, actual.makerKey), "");
    }

    struct outcome {
        bool installed = false;
        std::wstring status, log;
        std::map<std::wstring, std::size_t> stepStarts;
        std::vector<av::platform::fault_plan::call> calls;
    };

    // One run in the situation on a fresh world, failing the k-th call (0:
    // none); `before` and `after` are the machine around the run.
    outcome Run(Situation situation, std::size_t k, world& w)
    {
        CInstallApp app(L"AvSweep", w.m.faulty.get());
        Configure(app, situation, w);
        if (k != 0)
            w.m.plan.fail_nth(k);
        SweepPage page(w.m.plan);
        outcome o;
        o.installed = RunOn(app, page, w.m.faulty.get());
        o.status = page.status;
        o.log = page.log;
        o.stepStarts = page.stepStarts;
        o.calls = w.m.plan.calls();
        return o;
    }
};

TEST_P(RunSweep, EveryFailedOperationLeavesTheMachineAsBeforeOrTheRunGoesOnWithTheRightLine)
{
    const Situation situation = GetParam();
    // The run without faults: the calls it makes, and where each step starts.
    outcome clean;
    {
        world w;
        Install(situation, w);
        clean = Run(situation, 0, w);
        ASSERT_TRUE(clean.installed) << clean.log;
    }
    std::size_t productPathCall = 0;
    for (std::size_t i = 0; i < clean.calls.size(); ++i)
        if (clean.calls[i].op == av::platform::operation::set_value &&
            clean.calls[i].subject.ends_with(L"Korvane 6 Path"))
            productPathCall = i + 1;
    ASSERT_NE(productPathCall, 0u);
    // The commit point: the product path value written, then journaled.
    std::size_t commitCall = 0;
    for (std::size_t i = productPathCall; i < clean.calls.size() && commitCall == 0; ++i)
        if (clean.calls[i].op == av::platform::operation::flush_file)
            commitCall = i + 1;
    ASSERT_NE(commitCall, 0u);

    // Under Wine a sample: every eighth call, the product path value, and
    // the calls of the later steps that make their lines fail.
    const auto sampled = [&](std::size_t k) {
#ifdef _WIN32
        if (k % 8 == 1 || k == productPathCall || k > clean.calls.size())
            return true;
        const auto& call = clean.calls[k - 1];
        return call.op == av::platform::operation::save_link || call.op == av::platform::operation::run_process ||
            (call.op == av::platform::operation::create_file && call.subject.ends_with(L"Uninstall.ulog"));
#else
        (void)k;
        return true;
#endif
    };
    std::size_t failedRuns = 0, continuedRuns = 0;
    for (std::size_t k = 1;; ++k) {
        if (!sampled(k))
            continue;
        world w;
        Install(situation, w);
        const world::state before = w.snapshot();
        const outcome o = Run(situation, k, w);
        if (!w.m.plan.fired())
            break;  // the run made fewer than k calls: every one was failed once
        const auto& failed = o.calls[k - 1];
        SCOPED_TRACE("call " + std::to_string(k) + ": " + av::platform::operation_name(failed.op) + " " +
            std::string(failed.subject.begin(), failed.subject.end()));
        if (!o.installed) {
            ++failedRuns;
            // Only the file phase and the product path value (until it is
            // journaled) fail the run, and then the machine is exactly as it was.
            EXPECT_LE(k, commitCall);
            ExpectSame(before, w.snapshot());
            EXPECT_TRUE(o.status.starts_with(L"Installation failed (Error Code ")) << o.status;
            if (k >= productPathCall) {
                EXPECT_EQ(o.status, L"Installation failed (Error Code -1).");
            }
            EXPECT_TRUE(o.log.ends_with(L"Failed\r\n") || o.log.ends_with(o.status + L"\r\n")) << o.log;
            continue;
        }
        ++continuedRuns;
        // A later step failed: the run goes on to its end, and the step whose
        // own operation failed says so on its line.
        EXPECT_EQ(o.status, L"Click on 'Next' to continue.");
        const auto line = [&o](const std::wstring& step) {
            const std::size_t at = o.log.rfind(step);
            return at == std::wstring::npos ? std::wstring() : o.log.substr(at, o.log.find(L"\r\n", at) - at);
        };
        if (failed.op == av::platform::operation::save_link) {
            EXPECT_EQ(line(L"Shortcuts Creation..."), L"Shortcuts Creation...Failed");
        }
        if (failed.op == av::platform::operation::run_process ||
            (failed.op == av::platform::operation::set_value &&
                (failed.subject.ends_with(L"\\DisplayName") || failed.subject.ends_with(L"\\UninstallString")))) {
            EXPECT_EQ(line(L"Registry Data Writing..."), L"Registry Data Writing...Failed");
        }
        if (failed.op == av::platform::operation::create_file && failed.subject.ends_with(L"Uninstall.ulog")) {
            EXPECT_EQ(line(L"Installation Data Writing..."), L"Installation Data Writing...Failed");
        }
        // Every file of the product is in place.
        std::string bytes;
        EXPECT_FALSE(av::platform::read_whole_file(w.m.machine.files, join(w.installFolder, L"Korvane.exe"), bytes));
        EXPECT_EQ(bytes, "main program bytes");
    }
#ifdef _WIN32
    EXPECT_GT(failedRuns, 5u);
    EXPECT_GT(continuedRuns, 3u);
#else
    EXPECT_GT(failedRuns, 20u);
    EXPECT_GT(continuedRuns, 10u);
#endif
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Situations, RunSweep, testing::Values(Situation::FreshInstall),
    [](const auto& info) { return std::string(Name(info.param)); });
#else
INSTANTIATE_TEST_SUITE_P(Situations, RunSweep,
    testing::Values(Situation::FreshInstall, Situation::Reinstall, Situation::Update),
    [](const auto& info) { return std::string(Name(info.param)); });
#endif


#ifndef _WIN32
// --- The run stopped dead at every call, then recovered -----------------------
//
// The machine stops at call k as a power cut or a killed process leaves it:
// the call does not happen, and nothing after it reaches the machine (no
// rollback, no clean-up of destructors). The next start's recovery then
// leaves the machine exactly as before the run when the stop came before the
// commit point (the product path value written and journaled), or exactly as
// a successful run leaves it when the stop came after it. For the first
// record of each kind worth tearing (a batch of files, a backup, the
// uninstall key, the commit point) the stop also tears it at every byte (cut
// there, or zeroed from there: a file lengthened but never written), and
// each time the whole recovery runs on the stopped machine put back as it
// was; a torn record is as if it had never been written.

// Where the crash sweep makes its machines: in memory (/dev/shm) when this
// machine offers it with room to spare (a container's may hold only 64 MiB).
// Each of its thousands of recoveries deletes and remakes folders and files,
// which a disk shared with other work journals one by one; the calls and what
// they do are the same.
std::wstring MachinesFolder()
{
    constexpr unsigned long long kRoomNeeded = 256ull << 20;
    struct statvfs room {};
    return ::access("/dev/shm", W_OK | X_OK) == 0 && ::statvfs("/dev/shm", &room) == 0 &&
            static_cast<unsigned long long>(room.f_bavail) * room.f_frsize >= kRoomNeeded
        ? L"/dev/shm"
        : std::wstring();
}

std::string ReadBytes(const std::wstring& path)
{
    std::string bytes;  // empty when there is no such file
    (void)av::platform::read_whole_file(av::platform::system_file_system(), path, bytes);
    return bytes;
}

class CrashSweep : public RunSweep {
protected:
    // The run in the situation, stopped dead at call k.
    void StopAt(Situation situation, std::size_t k, world& w)
    {
        CInstallApp app(L"AvCrash", w.m.faulty.get());
        Configure(app, situation, w);
        w.m.plan.stop_at(k);
        RecordingPage page;
        (void)RunOn(app, page, w.m.faulty.get());
    }

    // The next start's recovery, on the machine itself.
    RecoveryResult Recover(world& w)
    {
        CInstallApp app(L"AvRecovery", w.m.machine);
        av::platform::elevated_places places;
        EXPECT_FALSE(JournalPlace(w.m.machine.folders, places));
        return RecoverInterruptedRun(w.m.machine, places, app);
    }

    // A stopped machine kept aside, to be put back before each of many
    // recoveries: its files as a snapshot, its registry as a hive file in a
    // scratch folder of its own.
    class kept_machine {
    public:
        explicit kept_machine(world& w)
            : w_(w)
            , files_(av::test::snapshot_tree(w.scratch.path()))
            , hive_(aside_ / L"machine.hive")
        {
            EXPECT_FALSE(w.m.machine.registry.local_machine()->save(hive_));
        }
        const av::test::tree_snapshot& Files() const { return files_; }
        // Puts the machine back as it was kept, with `journal` as the
        // journal's bytes; `now` is its files as they are, so that only what
        // differs is touched.
        void PutBack(const av::test::tree_snapshot& now, const std::string& journal) const
        {
            auto& fs = av::platform::system_file_system();
            const std::wstring& root = w_.scratch.path();
            av::test::tree_snapshot wanted = files_;
            const std::wstring journalPath = JournalOf(w_);
            std::string& entry = wanted[journalPath.substr(root.size() + 1)];
            entry = (entry.starts_with("ro:") ? "ro:" : "rw:") + journal;
            const auto isFolder = [](const std::string& value) { return value == "<dir>"; };
            // What is new (or of the other kind) goes, deepest first...
            for (auto it = now.rbegin(); it != now.rend(); ++it) {
                const auto kept = wanted.find(it->first);
                if (kept != wanted.end() && isFolder(kept->second) == isFolder(it->second))
                    continue;
                const std::wstring path = join(root, it->first);
                if (isFolder(it->second)) {
                    EXPECT_FALSE(fs.remove_folder(path)) << av::test::snapshot_diff(now, wanted);
                } else {
                    (void)fs.set_attributes(path, av::platform::attr_normal);
                    EXPECT_FALSE(fs.delete_file(path));
                }
            }
            // ...then what is missing or different is made, outermost first.
            for (const auto& [name, value] : wanted) {
                const auto had = now.find(name);
                if (had != now.end() && had->second == value)
                    continue;
                const std::wstring path = join(root, name);
                if (isFolder(value)) {
                    EXPECT_FALSE(fs.create_folder(path));
                    continue;
                }
                if (had != now.end())
                    (void)fs.set_attributes(path, av::platform::attr_normal);
                EXPECT_FALSE(av::platform::write_whole_file(fs, path, std::string_view(value).substr(3)));
                if (value.starts_with("ro:")) {
                    EXPECT_FALSE(fs.set_attributes(path, av::platform::attr_readonly));
                }
            }
            EXPECT_FALSE(w_.m.machine.registry.local_machine()->restore(hive_));
        }

    private:
        world& w_;
        av::test::scratch_folder aside_;
        av::test::tree_snapshot files_;
        std::wstring hive_;
    };

    static std::wstring JournalOf(world& w)
    {
        av::platform::elevated_places places;
        (void)JournalPlace(w.m.machine.folders, places);
        return places.journal;
    }

    // The machine with its scratch folder's path (each world has its own)
    // written as "<root>" wherever it appears, in UTF-8 or UTF-16LE, and the
    // log's line of dashes (as long as a path) as one dash.
    static world::state Normalized(world::state state, const std::wstring& root)
    {
        const std::string narrow(root.begin(), root.end());
        std::string wide;
        for (const char c : narrow) {
            wide.push_back(c);
            wide.push_back('\0');
        }
        const auto replace = [](std::string& text, const std::string& from, const std::string& to) {
            for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        };
        for (auto* map : {&state.files, &state.uninstallKey, &state.makerKey})
            for (auto& [name, value] : *map) {
                replace(value, wide, "<\0r\0o\0o\0t\0>\0");
                replace(value, narrow, "<root>");
                if (name.ends_with(L".ulog"))
                    while (value.find(std::string("-\0-\0", 4)) != std::string::npos)
                        replace(value, std::string("-\0-\0", 4), std::string("-\0", 2));
            }
        return state;
    }
};

TEST_P(CrashSweep, AStopAtAnyCallIsUndoneOrFinishedByTheNextStart)
{
    const Situation situation = GetParam();
    outcome clean;
    world::state success;
    {
        world w(MachinesFolder());
        Install(situation, w);
        clean = Run(situation, 0, w);
        ASSERT_TRUE(clean.installed) << clean.log;
        success = Normalized(w.snapshot(), w.scratch.path());
    }
    // The commit point: the journal's write that follows the product path value.
    std::size_t productPathCall = 0, commitWrite = 0;
    for (std::size_t i = 0; i < clean.calls.size(); ++i) {
        const auto& call = clean.calls[i];
        if (call.op == av::platform::operation::set_value && call.subject.ends_with(L"Korvane 6 Path"))
            productPathCall = i + 1;
        if (productPathCall != 0 && commitWrite == 0 && call.op == av::platform::operation::write_file &&
            call.subject.ends_with(L"Install.journal"))
            commitWrite = i + 1;
    }
    ASSERT_NE(commitWrite, 0u);

    std::set<JournalKind> torn;
    for (std::size_t k = 1; k <= clean.calls.size(); ++k) {
        const auto& call = clean.calls[k - 1];
        SCOPED_TRACE("stopped at call " + std::to_string(k) + ": " + av::platform::operation_name(call.op) + " " +
            std::string(call.subject.begin(), call.subject.end()));
        world w(MachinesFolder());
        Install(situation, w);
        const world::state before = w.snapshot();
        StopAt(situation, k, w);
        ASSERT_TRUE(w.m.plan.stopped());
        const bool committed = k > commitWrite;

        // A journal record just written in full, of a kind worth tearing:
        // cut anywhere, it is as if it had never been written.
        const std::wstring journal = JournalOf(w);
        const std::string bytes = ReadBytes(journal);
        const std::vector<std::string> bodies = ParseJournal(bytes);
        const bool justWritten = k >= 2 && clean.calls[k - 2].op == av::platform::operation::write_file &&
            clean.calls[k - 2].subject.ends_with(L"Install.journal") && !bodies.empty();
        const JournalKind last = bodies.empty() ? JournalKind::begin : JournalFields(bodies.back()).Kind();
        if (justWritten && (!committed || last == JournalKind::commit) &&
            (last == JournalKind::files || last == JournalKind::backup || last == JournalKind::key ||
                last == JournalKind::commit) &&
            torn.insert(last).second) {
            const std::size_t length = bodies.back().size() + 8;
            ASSERT_GE(bytes.size(), length);
            const std::string kept = bytes.substr(0, bytes.size() - length);
            const std::vector<std::string> earlier(bodies.begin(), bodies.end() - 1);
            // The reader at every byte of the record, cut short or with the
            // rest of the record zeroed (a file extended but never written).
            for (std::size_t at = 0; at < length; ++at) {
                const std::string cut = bytes.substr(0, kept.size() + at);
                EXPECT_EQ(ParseJournal(cut), earlier) << "cut at byte " << at;
                // (Zeroing bytes that were zero already leaves the record whole.)
                const std::string zeroed = cut + std::string(length - at, '\0');
                EXPECT_EQ(ParseJournal(zeroed), zeroed == bytes ? bodies : earlier) << "zeroed from byte " << at;
            }
            // The whole recovery at every byte of the record, cut short or
            // zeroed, each time on this stopped machine put back as it is
            // now: what the run changed is undone, whatever was left of the
            // torn record.
            const kept_machine stopped(w);
            av::test::tree_snapshot now = stopped.Files();
            for (const bool zeroed : {false, true})
                for (std::size_t at = 0; at < length && !::testing::Test::HasFailure(); ++at) {
                    std::string tornJournal = bytes.substr(0, kept.size() + at);
                    if (zeroed)
                        tornJournal.resize(bytes.size(), '\0');
                    if (tornJournal == bytes)
                        continue;
                    SCOPED_TRACE(std::string(zeroed ? "record zeroed from byte " : "record cut at byte ") +
                        std::to_string(at));
                    stopped.PutBack(now, tornJournal);
                    EXPECT_EQ(Recover(w).outcome, RecoveryOutcome::rolledBack);
                    const world::state after = w.snapshot();
                    ExpectSame(before, after);
                    now = after.files;
                }
            if (last == JournalKind::commit) {
                // After the commit point, with the next record cut short: a
                // recovery that starts the registration run again but cannot
                // write the log, then one that must know the registration run
                // ended (it is the product's own, started once) and finish.
                stopped.PutBack(now, bytes + std::string(5, '\x05'));
                const std::size_t started = w.m.base.processes.command_lines.size();
                w.m.plan.reset();
                w.m.plan.fail_when([](av::platform::operation op, const std::wstring& subject) {
                    return op == av::platform::operation::create_file && subject.ends_with(L"Uninstall.ulog");
                });
                CInstallApp app(L"AvRecovery", w.m.machine);
                av::platform::elevated_places places;
                EXPECT_FALSE(JournalPlace(w.m.machine.folders, places));
                EXPECT_EQ(RecoverInterruptedRun(w.m.faulty.get(), places, app).outcome, RecoveryOutcome::unfinished);
                EXPECT_EQ(w.m.base.processes.command_lines.size(), started + 1);
                w.m.plan.reset();
                EXPECT_EQ(Recover(w).outcome, RecoveryOutcome::rolledForward);
                EXPECT_EQ(w.m.base.processes.command_lines.size(), started + 1);
                const world::state after = w.snapshot();
                ExpectSame(success, Normalized(after, w.scratch.path()));
                now = after.files;
            }
            // The record whole, as for every other stop.
            stopped.PutBack(now, bytes);
        }

        const RecoveryResult recovered = Recover(w);
        // Without even the first record the run had changed nothing; once the
        // journal is deleted at its end, nothing is left to finish.
        EXPECT_EQ(recovered.outcome, bodies.empty() ? RecoveryOutcome::none
                : committed                         ? RecoveryOutcome::rolledForward
                                                    : RecoveryOutcome::rolledBack);
        if (committed)
            ExpectSame(success, Normalized(w.snapshot(), w.scratch.path()));
        else
            ExpectSame(before, w.snapshot());
        if (::testing::Test::HasFailure())
            break;  // one stop's story is enough to read
    }
    EXPECT_EQ(torn.count(JournalKind::files), 1u);
    EXPECT_EQ(torn.count(JournalKind::key), 1u);
    EXPECT_EQ(torn.count(JournalKind::commit), 1u);
    if (situation != Situation::FreshInstall) {
        EXPECT_EQ(torn.count(JournalKind::backup), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Situations, CrashSweep,
    testing::Values(Situation::FreshInstall, Situation::Reinstall, Situation::Update),
    [](const auto& info) { return std::string(Name(info.param)); });
#endif

}  // namespace
