#include "install/later_steps.h"

#include "lang/messages.h"

std::wstring IncompleteInstallationText(unsigned failedSteps)
{
    // The one that costs the user most comes first: without the log the
    // product cannot be uninstalled.
    static constexpr struct {
        LaterStep step;
        msg::Offset name;
    } kNames[] = {
        {kUninstallLogStep, msg::UninstallLogStep},
        {kRegistrationRunStep, msg::RegistrationRunStep},
        {kRegistryStep, msg::RegistryStep},
        {kShortcutsStep, msg::ShortcutsStep},
    };
    std::wstring steps;
    for (const auto& name : kNames) {
        if ((failedSteps & name.step) == 0)
            continue;
        if (!steps.empty())
            steps += L", ";
        steps += Message(name.name);
    }
    return steps.empty() ? std::wstring() : Message(msg::InstallationIncomplete, {steps});
}
