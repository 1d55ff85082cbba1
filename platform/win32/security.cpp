// The security operations on Windows, over the functions of "advapi32.dll"
// bound by name (see platform/win32/security.h).
#include "platform/win32/security.h"

#include <new>
#include <string>

#include "platform/security.h"
#include "platform/win32/system_libraries.h"

namespace security {
namespace {

// Names of the advapi32 exports that Bind looks up, indexed by the Function enumeration. Each name
// must sit at its enumerator's position; the assert below checks only the count, not the order.
constexpr const char* kFunctionNames[] = {
    "OpenProcessToken",
    "OpenThreadToken",
    "LookupPrivilegeValueW",
    "AdjustTokenPrivileges",
    "AllocateAndInitializeSid",
    "IsValidSid",
    "GetLengthSid",
    "EqualSid",
    "FreeSid",
    "GetAce",
    "AddAce",
    "AddAccessAllowedAce",
    "AddAccessAllowedAceEx",
    "InitializeSecurityDescriptor",
    "InitializeAcl",
    "GetAclInformation",
    "GetSecurityDescriptorDacl",
    "SetSecurityDescriptorDacl",
    "SetSecurityDescriptorGroup",
    "SetSecurityDescriptorOwner",
    "GetSecurityDescriptorControl",
    "SetSecurityDescriptorControl",
    "IsValidSecurityDescriptor",
    "CheckTokenMembership",
    "AccessCheck",
    "GetFileSecurityW",
    "SetFileSecurityW",
    "ImpersonateSelf",
    "RevertToSelf",
};
static_assert(std::size(kFunctionNames) == static_cast<std::size_t>(Function::Count));

// Maps a Win32 code to an HRESULT by keeping its low 16 bits under 0x8007: 5 becomes 0x80070005.
// Zero passes unchanged, and so does any value whose top bit is set, since it is already a failure
// HRESULT.
HRESULT HresultFromWin32(DWORD code)
{
    const auto value = static_cast<HRESULT>(code);
    return value <= 0 ? value : static_cast<HRESULT>((code & 0xFFFF) | 0x80070000u);
}

// Must run right after the failing call, before anything else can change the thread's last error.
[[noreturn]] void RaiseLastError()
{
    throw SecurityError(HresultFromWin32(GetLastError()));
}

// The bound function with its own signature.
template <class F>
F Bound(Function function)
{
    const FARPROC address = SecurityLibrary::Instance().Bind(function);
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(address));
}

// decltype of the function declared in the Windows headers gives the pointer type, so each call
// through the bound address is checked against the real signature. The name must be both a
// Function enumerator and a declared function.
#define AV_SECURITY_CALL(name) Bound<decltype(&::name)>(Function::name)

// Calls a bound function and raises its last error when it returns false.
#define AV_SECURITY_CHECKED(name, ...)                                                                                 \
    do {                                                                                                               \
        if (!AV_SECURITY_CALL(name)(__VA_ARGS__))                                                                      \
            RaiseLastError();                                                                                          \
    } while (false)

// Owns a token handle. Null means nothing is owned, and the destructor then closes nothing.
class Handle {
public:
    Handle() = default;
    ~Handle()
    {
        if (handle_ != nullptr)
            CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE* put() { return &handle_; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_ = nullptr;
};

// The calling thread's token for querying, or the process token when the
// thread has none.
void OpenThreadTokenForQuery(Handle& token)
{
    // OpenAsSelf is FALSE, so the token is opened under the thread's current, possibly
    // impersonated, identity. ERROR_NO_TOKEN means the thread is not impersonating, and only then
    // is the process token opened; any other failure is raised.
    if (AV_SECURITY_CALL(OpenThreadToken)(GetCurrentThread(), TOKEN_QUERY, FALSE, token.put()))
        return;
    if (GetLastError() != ERROR_NO_TOKEN)
        RaiseLastError();
    AV_SECURITY_CHECKED(OpenProcessToken, GetCurrentProcess(), TOKEN_QUERY, token.put());
}

void AddAllowedEntry(PACL acl, DWORD mask, DWORD aceFlags, PSID sid)
{
    SecurityLibrary& library = SecurityLibrary::Instance();
    // Only the Ex function can write inheritance flags. With no flags, or when it cannot be bound,
    // a plain allowed entry is added and the flags are dropped.
    if (aceFlags != 0 && library.Has(Function::AddAccessAllowedAceEx))
        AV_SECURITY_CHECKED(AddAccessAllowedAceEx, acl, ACL_REVISION, aceFlags, mask, sid);
    else
        AV_SECURITY_CHECKED(AddAccessAllowedAce, acl, ACL_REVISION, mask, sid);
}

// The identifier of an entry, for the entry types that carry one where the
// system puts it; null for types this code does not know.
PSID EntrySid(const ACE_HEADER* header)
{
    const auto* bytes = reinterpret_cast<const BYTE*>(header);
    switch (header->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_DENIED_ACE_TYPE:
    case SYSTEM_AUDIT_ACE_TYPE:
    case SYSTEM_ALARM_ACE_TYPE:
        // An entry of these types is a 4-byte header and a 4-byte mask, followed by the SID at
        // offset 8. A SID needs at least 8 bytes, so an entry shorter than 16 bytes yields null.
        return header->AceSize >= 8 + 8 ? const_cast<BYTE*>(bytes + 8) : nullptr;
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_OBJECT_ACE_TYPE:
    case SYSTEM_AUDIT_OBJECT_ACE_TYPE:
    case SYSTEM_ALARM_OBJECT_ACE_TYPE: {
        const auto* object = reinterpret_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(header);
        // Object entries add a 4-byte flags field, so the SID starts at 12, plus 16 for each GUID
        // the flags mark as present. With both GUIDs present the SID is at 44, and the entry needs
        // at least 52 bytes.
        std::size_t offset = 12;
        if (object->Flags & ACE_OBJECT_TYPE_PRESENT)
            offset += sizeof(GUID);
        if (object->Flags & ACE_INHERITED_OBJECT_TYPE_PRESENT)
            offset += sizeof(GUID);
        return header->AceSize >= offset + 8 ? const_cast<BYTE*>(bytes + offset) : nullptr;
    }
    default:
        return nullptr;
    }
}

bool IsEntryFor(const ACE_HEADER* header, PSID sid)
{
    const PSID entrySid = EntrySid(header);
    // The SID is validated before EqualSid compares it, so a damaged entry counts as no match.
    return entrySid != nullptr && AV_SECURITY_CALL(IsValidSid)(entrySid) && AV_SECURITY_CALL(EqualSid)(entrySid, sid);
}

// Returns false when membership could not be checked, such as when a function is missing or a call
// or allocation fails, so the caller can try another way. member is meaningful only after a true
// result. The null token makes CheckTokenMembership use the calling thread's effective token.
bool IsAdministratorByMembership(bool& member)
{
    try {
        WellKnownSid administrators(WellKnownGroup::Administrators);
        BOOL isMember = FALSE;
        if (!AV_SECURITY_CALL(CheckTokenMembership)(nullptr, administrators.get(), &isMember))
            return false;
        member = isMember != FALSE;
        return true;
    } catch (const SecurityError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

SecurityError::SecurityError(HRESULT hr)
    : std::runtime_error("security function failed")
    , hr_(hr)
{
}

SecurityLibrary& SecurityLibrary::Instance()
{
    static SecurityLibrary library;
    return library;
}

// Resolves each function once and caches its address in slots_. A function marked by
// SimulateMissing fails with E_NOTIMPL even if it is already cached. advapi32 is loaded through
// load_system_library on the first miss and kept in module_. A load failure gives E_UNEXPECTED and
// a missing export gives E_NOTIMPL; the slot then stays empty, so a later call tries again.
FARPROC SecurityLibrary::Bind(Function function)
{
    const auto slot = static_cast<std::size_t>(function);
    if (missing_[slot])
        throw SecurityError(E_NOTIMPL);
    if (slots_[slot] != nullptr)
        return slots_[slot];
    if (module_ == nullptr) {
        module_ = av::platform::load_system_library(L"advapi32.dll");
        if (module_ == nullptr)
            throw SecurityError(E_UNEXPECTED);
    }
    const FARPROC address = GetProcAddress(module_, kFunctionNames[slot]);
    if (address == nullptr)
        throw SecurityError(E_NOTIMPL);
    slots_[slot] = address;
    return address;
}

// Binds as a side effect, so asking may load the library. Any SecurityError, whether from a
// missing export or a failed load, counts as absent.
bool SecurityLibrary::Has(Function function)
{
    try {
        Bind(function);
        return true;
    } catch (const SecurityError&) {
        return false;
    }
}

// Marks a function as missing for both Bind and Has. Passing false makes it available again, and
// any address cached earlier is reused.
void SecurityLibrary::SimulateMissing(Function function, bool missing)
{
    missing_[static_cast<std::size_t>(function)] = missing;
}

// Builds Everyone (S-1-1-0), Administrators (S-1-5-32-544) or Users (S-1-5-32-545). A failed
// allocation or an invalid result throws, so a constructed object holds a valid SID, which the
// destructor frees when FreeSid can be bound.
WellKnownSid::WellKnownSid(WellKnownGroup group)
{
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    const auto allocate = AV_SECURITY_CALL(AllocateAndInitializeSid);
    BOOL ok = FALSE;
    switch (group) {
    case WellKnownGroup::Everyone:
        ok = allocate(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &sid_);
        break;
    case WellKnownGroup::Administrators:
        ok = allocate(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &sid_);
        break;
    case WellKnownGroup::Users:
        ok = allocate(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0, &sid_);
        break;
    }
    if (!ok) {
        sid_ = nullptr;
        RaiseLastError();
    }
    if (!AV_SECURITY_CALL(IsValidSid)(sid_)) {
        if (SecurityLibrary::Instance().Has(Function::FreeSid))
            AV_SECURITY_CALL(FreeSid)(sid_);
        sid_ = nullptr;
        throw SecurityError(E_INVALIDARG);
    }
}

WellKnownSid::~WellKnownSid()
{
    if (sid_ == nullptr)
        return;
    if (SecurityLibrary::Instance().Has(Function::FreeSid))
        AV_SECURITY_CALL(FreeSid)(sid_);
    sid_ = nullptr;
}

std::unique_ptr<AbsoluteDescriptor> EveryoneDescriptor(DWORD mask)
{
    try {
        auto result = std::make_unique<AbsoluteDescriptor>();
        WellKnownSid everyone(WellKnownGroup::Everyone);
        // The size is the 8-byte list header, plus 8 bytes of entry header and mask, plus the SID.
        // Everyone's 12-byte SID gives 28 bytes, stored in four eight-byte words so the list is
        // aligned.
        const DWORD size = 8 + 8 + AV_SECURITY_CALL(GetLengthSid)(everyone.get());
        result->aclStorage.assign((size + 7) / 8, 0);
        AV_SECURITY_CHECKED(InitializeAcl, result->acl(), size, ACL_REVISION);
        AV_SECURITY_CHECKED(AddAccessAllowedAce, result->acl(), ACL_REVISION, mask, everyone.get());
        AV_SECURITY_CHECKED(InitializeSecurityDescriptor, result->get(), SECURITY_DESCRIPTOR_REVISION);
        // An absolute descriptor keeps a pointer to its list rather than a copy, so the list and
        // the descriptor must stay together in result.
        AV_SECURITY_CHECKED(SetSecurityDescriptorDacl, result->get(), TRUE, result->acl(), FALSE);
        return result;
    } catch (const std::bad_alloc&) {
        throw SecurityError(E_OUTOFMEMORY);
    }
}

// Builds a descriptor whose list is the old one with every Users entry replaced by a single
// allowed entry using mask and aceFlags. Returns null when the old descriptor has no list. Only
// the list and its inheritance bits are set on the new descriptor; its owner and group are left
// empty.
std::unique_ptr<AbsoluteDescriptor> BuildUsersGrant(PSECURITY_DESCRIPTOR oldDescriptor, DWORD mask, DWORD aceFlags)
{
    try {
        WellKnownSid users(WellKnownGroup::Users);

        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL oldAcl = nullptr;
        AV_SECURITY_CHECKED(GetSecurityDescriptorDacl, oldDescriptor, &present, &oldAcl, &defaulted);
        if (!present || oldAcl == nullptr)
            return nullptr;  // no list: everyone has every access already

        ACL_SIZE_INFORMATION info {};
        AV_SECURITY_CHECKED(GetAclInformation, oldAcl, &info, sizeof(info), AclSizeInformation);
        const DWORD count = info.AceCount;
        const DWORD bytesInUse = info.AclBytesInUse;

        auto result = std::make_unique<AbsoluteDescriptor>();
        // Room for the old list plus the new entry: 8 bytes of header and mask plus the 16-byte
        // Users SID. An old list with 100 bytes in use gives 124 bytes, held in 16 words. Space
        // left by dropped Users entries simply goes unused.
        const DWORD size = bytesInUse + AV_SECURITY_CALL(GetLengthSid)(users.get()) + 8;
        result->aclStorage.assign((size + 7) / 8, 0);
        PACL newAcl = result->acl();
        AV_SECURITY_CHECKED(InitializeAcl, newAcl, size, ACL_REVISION);

        // Explicit entries of the others first, then the new Users entry, then
        // the inherited entries of the others: the order the system keeps.
        auto copyEntries = [&](DWORD& index, bool stopAtInherited) {
            for (; index < count; ++index) {
                void* entry = nullptr;
                AV_SECURITY_CHECKED(GetAce, oldAcl, index, &entry);
                const auto* header = static_cast<const ACE_HEADER*>(entry);
                if (stopAtInherited && (header->AceFlags & INHERITED_ACE) != 0)
                    return;
                // Every old entry for Users is dropped, allowed or denied alike, so the new entry
                // is the only one for that group.
                if (IsEntryFor(header, users.get()))
                    continue;
                // MAXDWORD appends the entry, so the old order is kept.
                AV_SECURITY_CHECKED(AddAce, newAcl, ACL_REVISION, MAXDWORD, entry, header->AceSize);
            }
        };
        DWORD index = 0;
        // The first pass stops at the first inherited entry and leaves index on it. The second
        // pass continues from there to the end, after the new entry.
        copyEntries(index, true);
        AddAllowedEntry(newAcl, mask, aceFlags, users.get());
        copyEntries(index, false);

        AV_SECURITY_CHECKED(InitializeSecurityDescriptor, result->get(), SECURITY_DESCRIPTOR_REVISION);
        AV_SECURITY_CHECKED(SetSecurityDescriptorDacl, result->get(), TRUE, newAcl, FALSE);

        SecurityLibrary& library = SecurityLibrary::Instance();
        if (library.Has(Function::GetSecurityDescriptorControl) &&
            library.Has(Function::SetSecurityDescriptorControl)) {
            SECURITY_DESCRIPTOR_CONTROL control = 0;
            DWORD revision = 0;
            AV_SECURITY_CHECKED(GetSecurityDescriptorControl, oldDescriptor, &control, &revision);
            // Carries over the old list's inheritance state: an auto-inherited list stays
            // auto-inherited, and a protected list stays protected so that parent entries are not
            // applied to it. When either control function is missing, neither bit is set.
            if (control & SE_DACL_AUTO_INHERITED) {
                const SECURITY_DESCRIPTOR_CONTROL bits = SE_DACL_AUTO_INHERITED | SE_DACL_AUTO_INHERIT_REQ;
                AV_SECURITY_CHECKED(SetSecurityDescriptorControl, result->get(), bits, bits);
            } else if (control & SE_DACL_PROTECTED) {
                AV_SECURITY_CHECKED(SetSecurityDescriptorControl, result->get(), SE_DACL_PROTECTED, SE_DACL_PROTECTED);
            }
        }
        return result;
    } catch (const std::bad_alloc&) {
        throw SecurityError(E_OUTOFMEMORY);
    }
}

// Checks whether the token could open an object that only Administrators may use. AccessCheck
// needs an impersonation token, hence ImpersonateSelf. RevertToSelf runs both on success and
// before any exception is mapped. A denied check, any SecurityError or an allocation failure all
// yield false.
bool IsAdministratorByAccessCheck()
{
    bool impersonating = false;
    bool result = false;
    try {
        Handle token;
        try {
            AV_SECURITY_CHECKED(ImpersonateSelf, SecurityImpersonation);
            impersonating = true;
            OpenThreadTokenForQuery(token);

            WellKnownSid administrators(WellKnownGroup::Administrators);
            const DWORD size = 8 + 8 + AV_SECURITY_CALL(GetLengthSid)(administrators.get());
            std::vector<std::uint64_t> aclStorage((size + 7) / 8, 0);
            const auto acl = reinterpret_cast<PACL>(aclStorage.data());
            AV_SECURITY_CHECKED(InitializeAcl, acl, size, ACL_REVISION);
            // The entry grants 3, which covers both bits of the mapping below (generic read 1,
            // write 2, all 3). The check asks for 1, so it succeeds only if the token's
            // Administrators membership meets this entry.
            AV_SECURITY_CHECKED(AddAccessAllowedAce, acl, ACL_REVISION, 3, administrators.get());

            SECURITY_DESCRIPTOR descriptor {};
            AV_SECURITY_CHECKED(InitializeSecurityDescriptor, &descriptor, SECURITY_DESCRIPTOR_REVISION);
            AV_SECURITY_CHECKED(SetSecurityDescriptorDacl, &descriptor, TRUE, acl, FALSE);
            // AccessCheck needs a descriptor with both an owner and a group, so Administrators is
            // set as both.
            AV_SECURITY_CHECKED(SetSecurityDescriptorOwner, &descriptor, administrators.get(), FALSE);
            AV_SECURITY_CHECKED(SetSecurityDescriptorGroup, &descriptor, administrators.get(), FALSE);
            if (!AV_SECURITY_CALL(IsValidSecurityDescriptor)(&descriptor))
                throw SecurityError(E_UNEXPECTED);

            GENERIC_MAPPING mapping {1, 2, 0, 3};
            // 20 bytes are the count and control words plus one LUID with its attributes.
            std::uint64_t privilegeStorage[3] = {};  // a 20-byte PRIVILEGE_SET, aligned
            DWORD privilegeSize = 20;
            DWORD granted = 0;
            BOOL status = FALSE;
            AV_SECURITY_CHECKED(AccessCheck, &descriptor, token.get(), 1, &mapping,
                reinterpret_cast<PPRIVILEGE_SET>(privilegeStorage), &privilegeSize, &granted, &status);
            result = status != FALSE;
        } catch (...) {
            if (impersonating && SecurityLibrary::Instance().Has(Function::RevertToSelf))
                AV_SECURITY_CALL(RevertToSelf)();
            throw;
        }
        if (impersonating && SecurityLibrary::Instance().Has(Function::RevertToSelf))
            AV_SECURITY_CALL(RevertToSelf)();
    } catch (const SecurityError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return result;
}

}  // namespace security

// The membership answer is used whenever it could be obtained; the access check runs only when the
// membership check itself failed.
bool IsAdministrator()
{
    bool member = false;
    if (security::IsAdministratorByMembership(member))
        return member;
    return security::IsAdministratorByAccessCheck();
}

bool GrantUsersAccess(const std::wstring& path, std::uint32_t mask, std::uint32_t aceFlags)
{
    using namespace security;
    try {
        DWORD needed = 0;
        // The first call, with no buffer, only learns the size; ERROR_INSUFFICIENT_BUFFER is its
        // expected failure.
        if (!AV_SECURITY_CALL(GetFileSecurityW)(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            RaiseLastError();
        // The size is rounded up to whole eight-byte words for alignment, plus one spare word so
        // the buffer is never empty. needed 100 gives 14 words, or 112 bytes.
        std::vector<std::uint64_t> buffer((needed + 7) / 8 + 1, 0);
        const auto descriptor = static_cast<PSECURITY_DESCRIPTOR>(buffer.data());
        // Only the DACL is read and written, so the file's owner, group and audit list stay as
        // they are.
        AV_SECURITY_CHECKED(GetFileSecurityW, path.c_str(), DACL_SECURITY_INFORMATION, descriptor,
            static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)), &needed);
        // An object without a list is left as it is: Users may do everything there already.
        if (const auto grant = BuildUsersGrant(descriptor, mask, aceFlags))
            AV_SECURITY_CHECKED(SetFileSecurityW, path.c_str(), DACL_SECURITY_INFORMATION, grant->get());
        return true;
    } catch (const SecurityError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Turns one privilege of the process token on or off while keeping its other attribute bits. The
// first adjustment switches it off and returns its former attributes; the second writes those back
// with the enabled bit set or cleared. Any failure, including a privilege the token does not hold,
// returns false.
bool SetPrivilege(const wchar_t* name, bool enable)
{
    using namespace security;
    try {
        Handle token;
        AV_SECURITY_CHECKED(OpenProcessToken, GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put());
        LUID luid {};
        AV_SECURITY_CHECKED(LookupPrivilegeValueW, nullptr, name, &luid);

        // AdjustTokenPrivileges reports ERROR_NOT_ALL_ASSIGNED through the last
        // error with a true result: that is a failure here.
        const auto adjust = [&](PTOKEN_PRIVILEGES privileges, DWORD size, PTOKEN_PRIVILEGES previous,
                                PDWORD previousSize) {
            // Cleared first so that a code left by an earlier call is not read as
            // ERROR_NOT_ALL_ASSIGNED.
            SetLastError(ERROR_SUCCESS);
            if (!AV_SECURITY_CALL(AdjustTokenPrivileges)(
                    token.get(), FALSE, privileges, size, previous, previousSize) ||
                GetLastError() != ERROR_SUCCESS)
                RaiseLastError();
        };

        TOKEN_PRIVILEGES query {};
        query.PrivilegeCount = 1;
        query.Privileges[0].Luid = luid;
        query.Privileges[0].Attributes = 0;
        TOKEN_PRIVILEGES previous {};
        DWORD previousSize = sizeof(previous);
        // Getting the previous state back requires the TOKEN_QUERY right the token was opened
        // with.
        adjust(&query, sizeof(query), &previous, &previousSize);

        // When nothing changed the previous state is empty: the privilege was
        // off, with no other attribute.
        previous.PrivilegeCount = 1;
        previous.Privileges[0].Luid = luid;
        if (enable)
            previous.Privileges[0].Attributes |= SE_PRIVILEGE_ENABLED;
        else
            previous.Privileges[0].Attributes &= ~static_cast<DWORD>(SE_PRIVILEGE_ENABLED);
        adjust(&previous, sizeof(previous), nullptr, nullptr);
        return true;
    } catch (const SecurityError&) {
        return false;
    }
}
