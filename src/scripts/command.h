#pragma once
// Everything a script calls by name: native commands provided in sets by command wrappers, and
// the functions scripts define; plus the root namespace of every loaded script.
#include "core/our_object.h"
#include "core/string_helpers.h"
#include "scripts/value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scripts {

class CNamespace;
class CCommandWrapper;

class CCommandInterface : public COurObject {
public:
    const char* GetClassName() const override { return "scripts::CCommandInterface"; }
    ~CCommandInterface() override = default;
    // Arguments stay the caller's; the result (when not null) becomes the caller's.
    virtual CValue* call(ValueList* args) = 0;
    // As call, but the command may take the argument values over, leaving null in their places.
    virtual CValue* callTaking(ValueList* args) { return call(args); }
    virtual const std::string& getName() const = 0;
    virtual const std::string& getScriptName() const = 0;
};

class CNativeCommand : public CCommandInterface {
public:
    CNativeCommand(std::string name, int id, int argCount, CCommandWrapper* wrapper)
        : m_name(std::move(name)), m_id(id), m_argCount(argCount), m_wrapper(wrapper) {}
    const char* GetClassName() const override { return "scripts::CNativeCommand"; }
    CValue* call(ValueList* args) override;
    const std::string& getName() const override { return m_name; }
    const std::string& getScriptName() const override;
    int getId() const { return m_id; }
    int getArgCount() const { return m_argCount; }
    CCommandWrapper* getWrapper() const { return m_wrapper; }

private:
    // Throws the message for arguments that do not match the command's count.
    [[noreturn]] void argumentsFailed(const ValueList* args) const;

    std::string m_name;
    int m_id;
    int m_argCount;
    CCommandWrapper* m_wrapper;
};

class CCommandWrapper : public COurObject {
public:
    const char* GetClassName() const override { return "scripts::CCommandWrapper"; }
    virtual void registerCommands() = 0;
    virtual CValue* execute(int id, ValueList* args) = 0;
};

class CCommandRepository {
public:
    CCommandRepository();
    virtual ~CCommandRepository();
    virtual const char* GetClassName() const { return "scripts::CCommandRepository"; }
    CCommandRepository(const CCommandRepository&) = delete;
    CCommandRepository& operator=(const CCommandRepository&) = delete;

    void addCommand(CCommandInterface* command);
    CCommandInterface* findCommand(const std::string& name) const;
    // Lookup by a name already lower-cased; null when missing.
    CCommandInterface* findLower(const std::string& key) const;
    bool hasCommand(const std::string& name) const;
    void addScriptNamespace(const std::string& scriptName, CNamespace* ns);
    CNamespace* findNamespace(const std::string& scriptName) const;
    std::vector<std::string>* getCommandNames() const;
    // Tells repositories apart over the life of the interpreter (call nodes cache what they found).
    std::uint64_t getGeneration() const { return m_generation; }

private:
    std::uint64_t m_generation;
    CTextHashMap<CCommandInterface*> m_commands;
    CTextHashMap<CNamespace*> m_namespaces;
};

extern CCommandRepository* g_commandRepository;

// Registers the wrapper's commands and keeps the wrapper until DeleteCommandWrappers.
void RegisterCommandWrapper(CCommandWrapper* wrapper);
void DeleteCommandWrappers();

} // namespace scripts
