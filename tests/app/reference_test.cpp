// The script reference (docs/commands.md) against the engine: every command the scripts can call,
// every class they can make or be given, and each class's methods, as the engine registers them.
// A name registered and not documented, or documented and not registered, fails the test.
#include "app/vantrell_app.h"
#include "core/console.h"
#include "core/file_cache.h"
#include "core/file_system.h"
#include "core/resource_bundle.h"
#include "scripts/scripts.h"
#include "services/class_table.h"
#include "services/services.h"
#include "support/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using NameSet = std::set<std::string>;

// The commands and classes as docs/commands.md lists them. Under a "## ... Commands" heading a
// command is a table row starting with "| `name(". Under "## Classes" a class is a "### `Name`"
// heading; below it a row "| `name(" is a method, a row "| `name` |" a property, and a line
// "Also the methods and properties of `A`, `B`." takes over those of the classes named (which
// may be sections of shared methods only, not classes of their own).
struct Reference {
    NameSet commands;
    std::map<std::string, NameSet> methods; // class -> methods, lower-cased as scripts call them
    std::map<std::string, NameSet> properties;
    NameSet bases; // sections named by "Also ..." lines
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Reads the pages in turn into one reference.
void ReadReference(const fs::path& file, Reference& reference) {
    std::ifstream in(file);
    const std::regex heading(R"(^### `([A-Za-z0-9_]+)`)");
    const std::regex call(R"(^\| `([A-Za-z0-9_]+)\()");
    const std::regex property(R"(^\| `([A-Za-z0-9_]+)` \|)");
    const std::regex named("`([A-Za-z0-9_]+)`");
    const std::regex calls("`([A-Za-z0-9_]+)\\(");
    std::map<std::string, std::vector<std::string>> also;
    std::string line, part, current;
    std::smatch m;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            part = line.find("Classes") != std::string::npos ? "classes"
                   : line.find("Commands") != std::string::npos ||
                           line.find("Built-in functions") != std::string::npos
                       ? "commands"
                       : "";
            current.clear();
        } else if (part == "commands" && std::regex_search(line, m, call)) {
            // Every call named in the first cell (a row may name several).
            const std::string first = line.substr(0, line.find(" | "));
            for (auto it = std::sregex_iterator(first.begin(), first.end(), calls); it != std::sregex_iterator(); ++it)
                reference.commands.insert(Lower((*it)[1]));
        } else if (part == "classes" && std::regex_search(line, m, heading)) {
            current = m[1];
            reference.methods[current];
            reference.properties[current];
        } else if (part == "classes" && !current.empty()) {
            if (std::regex_search(line, m, call))
                reference.methods[current].insert(Lower(m[1]));
            else if (std::regex_search(line, m, property))
                reference.properties[current].insert(Lower(m[1]));
            else if (line.rfind("Also the methods and properties of ", 0) == 0)
                for (auto it = std::sregex_iterator(line.begin(), line.end(), named); it != std::sregex_iterator(); ++it)
                    also[current].push_back((*it)[1]);
        }
    }
    // Inherited tables, followed to any depth.
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& [cls, bases] : also)
            for (const std::string& base : bases) {
                reference.bases.insert(base);
                for (const std::string& method : reference.methods[base])
                    grew |= reference.methods[cls].insert(method).second;
                for (const std::string& property : reference.properties[base])
                    grew |= reference.properties[cls].insert(property).second;
            }
    }
}

// What the engine registers, read from a running pass.
struct Registered {
    NameSet commands;
    std::map<std::string, NameSet> methods;
    std::map<std::string, NameSet> properties;
};

std::string ShortName(const char* className) {
    std::string name = className;
    std::size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

NameSet PropertiesOf(scripts::CScriptObject* object) {
    std::unique_ptr<std::vector<std::string>> names(object->getPropertyNames());
    NameSet set;
    for (const std::string& name : *names)
        set.insert(Lower(name));
    return set;
}

// Makes the class's method tables exist (they are built on the first call by name) and reads them.
NameSet MethodsOf(scripts::CScriptObject* object) {
    try {
        scripts::ValueList none;
        delete object->invokeByName("\x01no method", &none);
    } catch (const COurException&) {
    }
    NameSet names;
    auto& tables = scripts::g_interpreter->methodTables;
    auto it = tables.find(object->GetClassName());
    if (it != tables.end())
        for (const auto& [name, id] : it->second->names)
            names.insert(name);
    return names;
}

// A pass of the engine over the sample data whose start script made one of every form widget and
// every object that commands give (files, packs, rects, the grid's fields) and keeps them in
// globals; the test reads the command table and the method tables while it stands.
class ReferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("qax_reference_" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        fs::copy(fs::path(QAX_SOURCE_DIR) / "data", m_folder / "Data", fs::copy_options::recursive);
        qaxtest::WriteFile(m_folder / "Data" / "reference.vscr", kScript);
        m_previous = fs::current_path();
        fs::current_path(m_folder);
        g_console->OpenLog();
        g_fileSystem = new CFileSystem("Data", (m_folder / "qax").string());
        g_fileCache = new CFileCache(2097152);
        g_resourceBundle = new CResourceBundle("errorMessages.dat");
        game::StartAllocatedUnits();
        m_app = std::make_unique<CVantrellApp>();
        try {
            m_started = m_app->Init("reference.vscr", 0, {}, true, false);
        } catch (const COurException& e) {
            ADD_FAILURE() << e.GetMessage();
        }
    }
    void TearDown() override {
        m_app.reset();
        game::StopAllocatedUnits();
        delete g_resourceBundle;
        g_resourceBundle = nullptr;
        delete g_fileSystem;
        g_fileSystem = nullptr;
        delete g_fileCache;
        g_fileCache = nullptr;
        CVantrellApp::ReleaseConsoleWindows();
        fs::current_path(m_previous);
        std::error_code ec;
        if (!std::getenv("QAX_KEEP_TEST_FOLDERS"))
            fs::remove_all(m_folder, ec);
    }

    Registered Read() {
        Registered registered;
        std::unique_ptr<std::vector<std::string>> commands(scripts::g_commandRepository->getCommandNames());
        registered.commands.insert(commands->begin(), commands->end());
        // Every class "createObject" knows, made with no init function.
        for (const char* name : game::CClassTable::Names()) {
            game::ObjectMaker make = game::g_classTable->Find(name);
            EXPECT_NE(make, nullptr) << name;
            if (!make)
                continue;
            // Those whose init needs more than nothing: the start script's init functions, a file.
            static const std::map<std::string, std::string> kInits = {{"CCompoundBillboard", "initScout"},
                                                                      {"CCharacter", "initCharacter"},
                                                                      {"CFrameCall", "everyFrame"},
                                                                      {"CResourceBundle", "errorMessages.dat"}};
            auto init = kInits.find(name);
            try {
                scripts::ValueHolder value(
                    scripts::g_valuePool->newObject(make(init == kInits.end() ? "" : init->second)));
                registered.methods[name] = MethodsOf(value->toObject());
                registered.properties[name] = PropertiesOf(value->toObject());
            } catch (const COurException& e) {
                ADD_FAILURE() << name << ": " << e.GetMessage();
            } catch (const std::exception& e) {
                ADD_FAILURE() << name << ": " << e.what();
            } catch (...) {
                ADD_FAILURE() << name << ": unknown exception";
            }
        }
        // The objects the start script was given.
        scripts::CNamespace* globals = scripts::g_globalContext->getNamespace();
        std::unique_ptr<std::set<std::string>> names(globals->getVariableNames());
        for (const std::string& name : *names) {
            try {
                scripts::ValueHolder value(globals->getValue(name));
                if (value->getType() != scripts::VT_OBJECT || !value->toObject())
                    continue;
                scripts::CScriptObject* object = value->toObject();
                const std::string cls = ShortName(object->GetClassName());
                registered.methods[cls] = MethodsOf(object);
                registered.properties[cls] = PropertiesOf(object);
            } catch (const COurException& e) {
                ADD_FAILURE() << name << ": " << e.GetMessage();
            }
        }
        return registered;
    }

    static constexpr const char* kScript = R"(initScout(c)
{
  c.fileName = "sprites\\scout\\scout.txt";
  c.character = "scout";
}

initCharacter(c)
{
  c.scriptFileName = "sprites\\scout\\scout.vscr";
  initScout(c);
  c.resolutionX = 16;
  c.resolutionY = 16;
  c.direction = 0;
  c.enabledShadow = false;
}

everyFrame()
{
}

init()
{
  object f = createForm("f", "forms\\frameCorner.dds", "forms\\frameEdge.dds", "forms\\frameBack.dds", 0, 0, 640, 480);
  createGlobalVariable("form", f);
  createGlobalVariable("image", f.createimage("image", "font.dds", 0, 0, 5, 5));
  createGlobalVariable("button", f.creategraphicbutton("button", "", "", 10, 10, 50, 20, "f", "none"));
  createGlobalVariable("label", f.createlabel("label", "text", "font.vfn", 10, 10, 10));
  createGlobalVariable("edit", f.createedit("edit", "", "", "", "", "font.vfn", 100, 100, 400, 40));
  list textures = {"font.dds"};
  list portions = {1.0};
  createGlobalVariable("gradual", f.creategradualimage("gradual", textures, portions, 0, 10, 10, 200, 20));
  createGlobalVariable("video", f.createanimation("video", "videos\\grey.ogg", 0, 0, 64, 64, false, false, false, 0, true));
  createGlobalVariable("indicator", f.createindicator("indicator", "font.dds", "", 0, 0, 10, 10));
  createGlobalVariable("scroller", f.createscroller("scroller", "font.dds", "font.dds", "font.dds", false, 0, 0, 100, 10));
  createGlobalVariable("scrollArea", f.createscrollarea("area", "forms\\frameCorner.dds", "forms\\frameEdge.dds", "forms\\frameBack.dds", "forms\\scrollArrow.dds", "forms\\scrollArrowPressed.dds", "forms\\scrollThumb.dds", "forms\\scrollTrack.dds", 0, 0, 200, 100, 400, 400, 16, -1, 10));
  list items = {"one", "two"};
  createGlobalVariable("listBox", f.createlistbox("list", "", items, "font.vfn", 20, "forms\\frameCorner.dds", "forms\\frameEdge.dds", "forms\\frameBack.dds", "forms\\scrollArrow.dds", "forms\\scrollArrowPressed.dds", "forms\\scrollThumb.dds", "forms\\scrollTrack.dds", 0, 0, 200, 100, 16, -1, 10));
  object grid = createObject("CModel");
  grid.create(2, 1, 2);
  createGlobalVariable("grid", grid);
  createGlobalVariable("field", grid.getfield(0, 0, 0));
  createGlobalVariable("rect", createRect(0, 0, 0, 1, 1, 1, 0, 0, 1, 1, "font.dds"));
  createGlobalVariable("outputFile", openFile("reference.txt", true));
  createGlobalVariable("inputFile", openFile("reference.vscr", false));
  createGlobalVariable("pack", createEmptyPack());
  createGlobalVariable("timedCall", createTimedCall("everyFrame", 1000, true));
  createGlobalVariable("floorRect", createFloorRect(0, 0, 0, 1, 0, 1));
  createGlobalVariable("floatRect", createFloatRect(0, 0, 1, 1));
  createGlobalVariable("line", drawLine(0, 0, 0, 1, 1, 1, 1, 1, 1, 1));
  createGlobalVariable("dropArea", createDropArea("drop", 0, 0, 0, 0, 10, 10));
  createGlobalVariable("memoryStream", createMemoryStream(16));
  createGlobalVariable("fileStream", createStreamFromFile("reference.vscr"));
  createGlobalVariable("bundle", createResourceBundle("errorMessages.dat"));
  createGlobalVariable("vector3", create3DVector(1, 2, 3));
  createGlobalVariable("throw", grid.getthrowinterpolator(create3DVector(0, 0, 0), create3DVector(1, 0, 1), 1, createObject("CAbstractObject")));
  createGlobalVariable("metadata", readMetadataFromFile("reference.vscr"));
}
)";

    fs::path m_folder;
    fs::path m_previous;
    std::unique_ptr<CVantrellApp> m_app;
    bool m_started = false;
};

// Two sets of names of one kind: what is registered and not documented, and the other way round.
void ExpectSame(const NameSet& registered, const NameSet& documented, const std::string& what) {
    for (const std::string& name : registered)
        EXPECT_TRUE(documented.count(name)) << what << " not documented: " << name;
    for (const std::string& name : documented)
        EXPECT_TRUE(registered.count(name)) << what << " documented but not registered: " << name;
}

TEST_F(ReferenceTest, EveryCommandClassMethodAndPropertyIsDocumentedAndNothingElse) {
    ASSERT_TRUE(m_started);
    Reference reference;
    for (const char* page : {"scripting.md", "commands.md"})
        ReadReference(fs::path(QAX_SOURCE_DIR) / "docs" / page, reference);
    Registered registered = Read();
    // The start script's own functions are commands too.
    for (const char* own : {"init", "initscout", "initcharacter", "everyframe"})
        registered.commands.erase(own);
    if (std::getenv("QAX_PRINT_REFERENCE")) {
        for (const auto& [cls, methods] : registered.methods) {
            std::printf("class %s:", cls.c_str());
            for (const auto& m : methods)
                std::printf(" %s", m.c_str());
            std::printf(" |");
            for (const auto& p : registered.properties[cls])
                std::printf(" %s", p.c_str());
            std::printf("\n");
        }
    }
    ExpectSame(registered.commands, reference.commands, "command");
    NameSet classes, documentedClasses;
    for (const auto& [cls, methods] : registered.methods)
        classes.insert(cls);
    for (const auto& [cls, methods] : reference.methods)
        if (!reference.bases.count(cls) || classes.count(cls))
            documentedClasses.insert(cls);
    ExpectSame(classes, documentedClasses, "class");
    for (const auto& [cls, methods] : registered.methods) {
        if (!reference.methods.count(cls))
            continue;
        ExpectSame(methods, reference.methods.at(cls), cls + " method");
        ExpectSame(registered.properties[cls], reference.properties.at(cls), cls + " property");
    }
}

} // namespace
