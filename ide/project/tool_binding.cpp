/*
 * Chooses the compiler and assembler for the stored processor setting and keeps them loaded while
 * at least one reference is held. BindToolDlls counts the references in the one shared
 * ToolBinding, and its first call fills both tools through toolSelection and bindTool. Run and
 * Context then work on what was bound, so they belong between the first load and the last release.
 */
#include "ide/project/tool_binding.h"

#include "platform/base/file_system.h"
#include "platform/base/settings_store.h"

namespace project {

ToolSelection toolSelection(const std::string& processor) {
    if (processor == "Rabbit")
        return {"PelcorRabbit", "DunmarkRabbit", "Dunmark2000", TargetFamily::Rabbit};
    if (processor == "Rabbit 4000")
        return {"PelcorRabbit4k", "DunmarkRabbit4k", "", TargetFamily::Rabbit4000};
    if (processor == "Z180") return {"Pelcor180", "Dunmark180", "", TargetFamily::Z180};
    if (processor == "8085") return {"Pelcor8085", "Dunmark180", "", TargetFamily::I8085};
    if (processor == "ADZ80") return {"PelcorADZ80", "DunmarkADZ80", "", TargetFamily::ADZ80};
    // The family of the command texts has no HC08 of its own; its tools take the Z180 texts.
    if (processor == "HC08") return {"PelcorHC08", "DunmarkHC08", "", TargetFamily::Z180};
    // Any other text, including a different spelling or case of the names above, gets an assembler
    // but no compiler.
    return {"", "Dunmark180", "", TargetFamily::Z180Asm};
}

std::string processorSetting() {
    auto store = platform::openSettingsRoot(platform::kIdeRegistryRoot);
    if (!store) return "Rabbit";
    auto value = store->get("Settings", "Processor");
    return value ? *value : "Rabbit";
}

int BoundTool::Run(const std::string& source, const std::string& options,
                   const std::string& separator, ToolMessageCallback message) const {
    // The tool must be bound: without a plain entry the host entry is called with no further test.
    if (plain) return plain(source.c_str(), options.c_str(), message);
    const std::string line = source + separator + options;
    return host(line.c_str(), message);
}

CommandContext ToolBinding::Context() const {
    CommandContext context;
    context.family = family;
    if (compiler.Bound()) {
        const std::uint32_t version = compiler.library.Version().version;
        // The version word holds the major number in bits 16 to 23 and the minor in bits 8 to 15:
        // 0x00050207 gives 5 and 2. Without a bound compiler the context keeps its own defaults.
        context.compilerMajor = static_cast<int>((version >> 16) & 0xFF);
        context.compilerMinor = static_cast<int>((version >> 8) & 0xFF);
    }
    return context;
}

ToolBinding& toolBinding() {
    static ToolBinding binding;
    return binding;
}

namespace {

void bindTool(BoundTool& tool, const std::string& folder, const std::string& baseName) {
    // The entries are cleared before the attempt, so after a failed one Bound() is false and no
    // pointer into the previous library remains.
    tool.host = nullptr;
    tool.plain = nullptr;
    if (!tool.library.Bind(folder, baseName)) return;
    tool.host = tool.library.Entry<HostEntry>(tool.library.EntryName("x"));
    tool.plain = tool.library.Entry<PlainEntry>(tool.library.EntryName());
}

void unbindTool(BoundTool& tool) {
    tool.library.Unbind();
    // The entries point into the library's code and must not outlive it.
    tool.host = nullptr;
    tool.plain = nullptr;
}

}  // namespace

void BindToolDlls(bool load, const std::string& folder) {
    ToolBinding& binding = toolBinding();
    if (!load) {
        // A release without a matching load is ignored, so the count never drops below 0.
        if (binding.references == 0) return;
        if (--binding.references == 0) {
            unbindTool(binding.compiler);
            unbindTool(binding.assembler);
        }
        return;
    }
    // Only the step from 0 to 1 binds. A second load just makes the count 2, and its folder and a
    // setting changed meanwhile have no effect until all references are released. The count also
    // stays raised when a library fails to load.
    if (++binding.references != 1) return;
    const ToolSelection selection = toolSelection(processorSetting());
    binding.family = selection.family;
    if (!binding.compiler.Bound() && !selection.compiler.empty())
        bindTool(binding.compiler, folder, selection.compiler);
    if (!binding.assembler.Bound()) {
        std::string assembler = selection.assembler;
        // Only the "Rabbit" selection names a fallback: when the file of DunmarkRabbit is missing,
        // Dunmark2000 is bound in its place.
        if (!selection.assemblerFallback.empty() &&
            !platform::isRegularFile(toolLibraryPath(folder, assembler)))
            assembler = selection.assemblerFallback;
        bindTool(binding.assembler, folder, assembler);
    }
}

}  // namespace project
