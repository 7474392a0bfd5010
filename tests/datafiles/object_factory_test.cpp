// The object factory: objects made from property lists, configs and saved games, and saved back.
#include "script_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Each entry names a type that configs can refer to. className is the script class to create, and
// the other lines pair a property with a type word. The empty_string property notes needs no value
// in a config, while the int ammo without one is an error. The config below also uses CVector and
// CMap, which work without an entry here.
const char* const kPropList = R"(proplist
{
    character
    {
        className CScriptObject
        health int
        speed float
        title string
        alive bool
        tags list
        carried object
        bag object
        pockets object
        notes empty_string
    }
    barrel
    {
        className CScriptObject
        ammo int
    }
    C3DVector
    {
        className C3DVector
        x float
        y float
        z float
    }
}
)";

// The entries are shaped for the tests. The bag of player skips element 2, so the 9 is not
// reached. scout has no speed and takes the 3 of squad, and its empty carried block stands for a
// null object. broken gives a string where a bool is declared, odd names a type the property list
// lacks, and templates has no className, so it cannot be created itself.
const char* const kConfig = R"(config
{
    player
    {
        className "character"
        health 100
        speed 2
        title "Hero"
        alive true
        tags [1, "a"]
        carried
        {
            className "barrel"
            ammo 12
        }
        bag
        {
            className "CVector"
            0 12
            1 7
            3 9
        }
        pockets
        {
            className "CMap"
            coins 3
        }
    }
    squad
    {
        speed 3
        scout
        {
            className "character"
            health 40
            title "Scout"
            alive false
            tags []
            carried
            {
            }
            bag
            {
                className "CVector"
            }
            pockets
            {
                className "CMap"
            }
        }
    }
    templates
    {
        rifle
        {
            className "character"
            health 50
            speed 1.5
            title "Rifleman"
            alive true
            tags [2]
            carried
            {
            }
            bag
            {
                className "CVector"
            }
            pockets
            {
                className "CMap"
            }
        }
    }
    broken
    {
        className "character"
        alive "yes"
    }
    odd
    {
        className "ghost"
    }
}
)";

class ObjectFactoryTest : public DataScriptTest {
protected:
    // The scripts open these files by name, so both have to exist before a test runs its script.
    ObjectFactoryTest() {
        data.Put("props.txt", test::ScriptRunner::WithCrLf(kPropList));
        data.Put("config.txt", test::ScriptRunner::WithCrLf(kConfig));
    }

    // A script whose init makes the factory f with the property lists and the config loaded.
    static std::string WithFactory(const std::string& body, const std::string& functions = std::string()) {
        // f is global, so the functions placed after init can use it once init has run. create
        // needs the list from loadPropList and saveObject the one from loadSavingPropList. The
        // factory keeps them apart, which is why the same file is loaded twice.
        return "object f;\ninit() {\n f = createObject(\"CObjectFactory\");\n "
               "f.loadPropList(\"props.txt\");\n"
               " f.loadSavingPropList(\"props.txt\");\n f.loadConfig(\"config.txt\");\n" +
               body + "\n}\n" + functions;
    }
};

TEST_F(ObjectFactoryTest, CreatesObjectsFromTheConfig) {
    Lines out = Run(WithFactory(R"(
    object p = f.create("player");
    print("" + p.typeName + "|" + p.otherData + "|" + p.health + "|" + getType(p.speed) + " " + p.speed);
    print("" + p.title + "|" + p.alive + "|" + p.tags + "|[" + p.notes + "]|" + p.getClassName());
    print("" + p.carried.typeName + " " + p.carried.ammo);
    print("" + p.bag + " " + p.bag.typeName);
    print("" + p.pockets.get("coins") + " " + p.pockets.size());
    object s = f.create("squad.scout");
    print("" + s.speed + " " + s.title + " " + s.tags + " " + getType(s.carried) + " " + s.bag.size());
)"));
    // The config's integer speed 2 comes out as a float, as declared. className is not counted as
    // a map entry, so pockets has size 1. The list text [] gives a list of one empty string.
    EXPECT_EQ(out, (Lines{"character||100|float 2", "Hero|true|[1,\"a\"]|[]|scripts::CScriptObject",
                          "barrel 12", "scripts::CVector{12,7} CVector", "3 1", "3 Scout [\"\"] null 0"}));
}

TEST_F(ObjectFactoryTest, SavedGamesOverrideTheConfigAndFollowOtherData) {
    // player stands in both trees: its health comes from the save, and the title missing there
    // from the config. hero exists only in the save and points to templates.rifle with otherData,
    // so its own health 70 wins over the 50 there, while speed and title come from the template.
    data.Put("save.txt",
             "config\r\n{\r\n  player\r\n  {\r\n    className \"character\"\r\n    health 80\r\n  }\r\n"
             "  hero\r\n  {\r\n    className \"character\"\r\n    otherData \"templates.rifle\"\r\n"
             "    health 70\r\n  }\r\n}\r\n");
    Lines out = Run(WithFactory(R"(
    f.loadSavegame("save.txt");
    object p = f.create("player");
    print("" + p.health + " " + p.title);
    object h = f.create("hero");
    print("" + h.health + " " + h.speed + " " + h.title + " " + h.otherData);
    f.saveObject(h, "hero");
    f.saveSavegame("out.txt");
    print(f.getSavegame().readValue("hero.health"));
)"));
    EXPECT_EQ(out, (Lines{"80 Hero", "70 1.5 Rifleman templates.rifle", "70"}));
    std::string saved = data.Get("out.txt");
    // The reference to the template is saved along with the object, so a later load can follow it
    // again. The object's typeName is written under the key className.
    EXPECT_NE(saved.find("    otherData \"templates.rifle\"\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("    className \"character\"\r\n"), std::string::npos) << saved;
}

TEST_F(ObjectFactoryTest, SavedObjectsLoadBackEqual) {
    // g loads the save but no config, so the values of q can come only from what f wrote. The
    // script function same returns the name of the first property that differs, which tells where
    // a failure lies. Saving q again and comparing the two streams shows that a second round
    // leaves the text unchanged. The title is joined from pieces, so two slashes meet in the value
    // but not in the script's source.
    Lines out = Run(WithFactory(R"(
    object p = f.create("player");
    p.title = "http:/" + "/example.org/" + "/x";
    p.speed = tof(1000000);
    p.pockets.put("my key", "twelve");
    p.pockets.put("count", 12);
    f.saveObject(p, "player");
    f.saveSavegame("save.txt");

    object g = createObject("CObjectFactory");
    g.loadPropList("props.txt");
    g.loadSavingPropList("props.txt");
    g.loadSavegame("save.txt");
    object q = g.create("player");
    print(same(p, q));
    print(getType(q.speed) + " " + q.speed + " " + q.title);
    print("" + q.pockets.get("my key") + " " + q.pockets.get("count") + " " + q.bag + " " + q.tags);

    g.saveObject(q, "player");
    object s = memoryStream("");
    g.saveSavegameToStream(s);
    object t = memoryStream("");
    f.saveSavegameToStream(t);
    print(streamText(s) == streamText(t));
)",
                                R"(
same(a, b) {
    if ("" + a.tags != "" + b.tags) return "tags";
    string names = "health speed title alive notes typeName otherData";
    list l = tokenize(names, " ");
    int i;
    for (i = 0; i < #l; i++)
        if (a.getProperty(l[i]) != b.getProperty(l[i])) return l[i];
    if (a.carried.ammo != b.carried.ammo) return "carried";
    if (a.bag.size() != b.bag.size() || a.bag.get(1) != b.bag.get(1)) return "bag";
    if (a.pockets.size() != b.pockets.size()) return "pockets";
    return "same";
}
)"));
    EXPECT_EQ(out, (Lines{"same", "float 1e+06 http://example.org//x",
                          "twelve 12 scripts::CVector{12,7} [1,\"a\"]", "true"}));
    // Keys come out sorted, and nested blocks go four blanks deeper. The bag holds only 12 and 7,
    // since the 9 was already left out when player was created. speed has the dot that keeps it a
    // float, and the backslash before the title's quote announces its escaped slashes. The empty
    // otherData gets no line, but the declared property notes is written even when empty.
    EXPECT_EQ(data.Get("save.txt"), "config\r\n"
                                    "{\r\n"
                                    "player\r\n"
                                    "{\r\n"
                                    "    alive true\r\n"
                                    "    bag\r\n"
                                    "    {\r\n"
                                    "        0 12\r\n"
                                    "        1 7\r\n"
                                    "        className \"CVector\"\r\n"
                                    "    }  //bag\r\n"
                                    "    carried\r\n"
                                    "    {\r\n"
                                    "        ammo 12\r\n"
                                    "        className \"barrel\"\r\n"
                                    "    }  //carried\r\n"
                                    "    className \"character\"\r\n"
                                    "    health 100\r\n"
                                    "    notes \"\"\r\n"
                                    "    pockets\r\n"
                                    "    {\r\n"
                                    "        className \"CMap\"\r\n"
                                    "        coins 3\r\n"
                                    "        count 12\r\n"
                                    "        \"my key\" \"twelve\"\r\n"
                                    "    }  //pockets\r\n"
                                    "    speed 1.0e+06\r\n"
                                    "    tags [1,\"a\"]\r\n"
                                    "    title \\\"http:\\x2F\\x2Fexample.org\\x2F\\x2Fx\"\r\n"
                                    "}  //player\r\n"
                                    "}  //config\r\n");
}

TEST_F(ObjectFactoryTest, FailuresNameWhatIsMissing) {
    // "First path unused" appears when the object has no otherData, so that only its own path was
    // searched. Messages from deeper calls are kept after a line break. The cases that create g
    // use a fresh factory with the needed property list not loaded. Where saveObject is called
    // twice, the first call succeeds because carried has a declared typeName, and the error comes
    // from the undeclared ghost.
    const std::pair<const char*, const char*> cases[] = {
        {"f.create(\"broken\");", "CObjectFactory.create::Type 2 of value alive does not match proplist"},
        {"f.create(\"nobody\");",
         "CObjectFactory::isNullObject::Neither config nor savegame contains object nobody"},
        {"f.create(\"odd\");", "CObjectFactory::createNormalObject::Error when creating object odd with "
                               "paths First path unused and "
                               "odd CObjectFactory::findTypeInProplist::Can't find ghost in proplist. "
                               "\nCDirectory::GetSub::Cannot find "
                               "ghost"},
        {"f.create(\"templates\");",
         "CObjectFactory::establishPath::ClassName not found in templates\nCDirectory::GetSub::Cannot find "
         "classname"},
        {"f.create(\"squad.scout.carried.x\");",
         "CObjectFactory::isNullObject::Neither config nor savegame contains object squad.scout.carried.x"},
        {"object g = createObject(\"CObjectFactory\"); g.loadConfig(\"config.txt\"); g.create(\"player\");",
         "CObjectFactory::createNormalObject::No proplist loaded. Cannot create player"},
        {"object g = createObject(\"CObjectFactory\"); g.saveObject(createObject(\"CScriptObject\"), \"x\");",
         "CObjectFactory::saveNormalObject::No saving proplist loaded."},
        {"f.saveObject(createObject(\"CScriptObject\"), \"x\");", "Can't find object typeName. Path:x."},
        {"f.saveObject(f.create(\"player\").carried, \"x\"); object o = createObject(\"CScriptObject\");"
         " o.addProperty(\"typeName\", \"ghost\"); f.saveObject(o, \"y\");",
         "CObjectFactory::saveNormalObject::Error occured when saving object scripts::CScriptObject to "
         "path.y.\n"
         "CDirectory::GetSub::Cannot find ghost"},
        {"f.loadConfigFromStream(5);",
         "to/From Stream methods must pass an instance of CScriptStream as it's parameters."},
        {"f.loadPropList(\"missing.txt\");", "CFileSystem::OpenFile::File not found. missing.txt"},
    };
    std::string functions;
    // Each case becomes a function of its own, f0, f1 and so on, so one loaded script serves them
    // all and an error in one leaves the others callable.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        functions += "f" + std::to_string(i) + "() {\n " + cases[i].first + "\n}\n";
    runner.Load(WithFactory("", functions));
    // init sets the global f and loads the lists that the case functions rely on.
    runner.Call("init");
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(CallError("f" + std::to_string(i)), cases[i].second) << cases[i].first;
    // The missing-value failure has a class of its own.
    data.Put("thin.txt", "config\r\n{\r\n  p\r\n  {\r\n    className \"barrel\"\r\n  }\r\n}\r\n");
    runner.Load("thin() { object f = createObject(\"CObjectFactory\"); f.loadPropList(\"props.txt\");"
                " f.loadConfig(\"thin.txt\"); f.create(\"p\"); }",
                "thin.vscr");
    // The call does not go through CallError, because the class of the exception matters here and
    // not just its text. ammo is declared as an int, and p has no line for it.
    try {
        runner.Call("thin");
        ADD_FAILURE() << "no error";
    } catch (const game::CObjectFactory::CPropValueNotFoundException& e) {
        EXPECT_EQ(e.GetMessage(),
                  "CObjectFactory::findPropValue::Neither\nFirst path unused.ammo or p.ammo was found.");
    }
}

TEST_F(ObjectFactoryTest, PropertyListsRefuseWhatTheyCannotDeclare) {
    struct Case {
        const char* file;
        const char* message;
    };
    // A type holds a single level of lines, so a block under className or under a property is
    // refused, each by its own node class. The error comes with the first line inside the block: x
    // 1 is the seventh line and is reported as 8. The last file holds only a comment and so has no
    // entry.
    const Case cases[] = {
        {"proplist\n{\n  t\n  {\n    className CScriptObject\n    {\n      x 1\n    }\n  }\n}\n",
         "CPropClassKeyword::createNew::Subnode not expected. in file bad.txt at line 8"},
        {"proplist\n{\n  t\n  {\n    a int\n    {\n      x 1\n    }\n  }\n}\n",
         "CPropertyKeyword::createNew::Subnode not expected. in file bad.txt at line 8"},
        {"proplist\n{\n  t\n  {\n    a empty_object\n  }\n}\n",
         "CPropTypeKeyword::createNew::Cannot declare a as empty_object in file bad.txt at line 6"},
        {"// nothing\n", "CObjectFactory::loadproplist::No proplist in bad.txt"},
    };
    runner.Load("object f;\ninit() { f = createObject(\"CObjectFactory\"); }\n"
                "load() { f.loadPropList(\"bad.txt\"); }\n");
    runner.Call("init");
    for (const Case& c : cases) {
        // The same file name is rewritten for each case. load reads it when called, so the script
        // need not be loaded again.
        data.Put("bad.txt", test::ScriptRunner::WithCrLf(c.file));
        EXPECT_EQ(CallError("load"), c.message) << c.file;
    }

    // A "classname" line in lower case is an ordinary property with an unknown type word.
    data.Put("lower.txt", "proplist\r\n{\r\n  t\r\n  {\r\n    classname CScriptObject\r\n  }\r\n}\r\n");
    data.Put("c.txt", "config\r\n{\r\n  x\r\n  {\r\n    className \"t\"\r\n  }\r\n}\r\n");
    runner.Load("lower() { object f = createObject(\"CObjectFactory\"); f.loadPropList(\"lower.txt\");"
                " f.loadConfig(\"c.txt\"); f.create(\"x\"); }",
                "l.vscr");
    // The message quotes the word after classname, which shows that the line was taken for a
    // property declaration.
    EXPECT_EQ(CallError("lower"), "CPropertyKeyword::GetType::Unknown type keyword CScriptObject");
}

TEST_F(ObjectFactoryTest, VectorsEndAtTheFirstMissingElement) {
    // One stream serves all the saves and loads; saving replaces what it held, as the last print
    // shows. The vector mixes a number, a string and an object to test each kind of element. The
    // loaded save has no player, so the printed bag comes from the config and ends at its missing
    // element 2. A C3DVector from createObject can be saved as it is, though a CScriptObject
    // without typeName cannot.
    Lines out = Run(WithFactory(R"(
    object v = createObject("CVector");
    v.add(1); v.add("two"); v.add(f.create("player").carried);
    f.saveObject(v, "list");
    object s = memoryStream("");
    f.saveSavegameToStream(s);
    f.loadSavegameFromStream(s);
    object w = f.create("list");
    print("" + w.size() + " " + w.get(0) + " " + w.get(1) + " " + w.get(2).ammo);
    print(f.create("player").bag);
    object n = createObject("C3DVector");
    n.y = 2.5;
    f.saveObject(n, "spot");
    f.saveSavegameToStream(s);
    f.loadSavegameFromStream(s);
    object m = f.create("spot");
    print("" + m.getClassName() + " " + m.x + " " + m.y);
    f.clearSavegame();
    f.saveObject(n, "p");
    f.saveSavegameToStream(s);
    print(streamText(s));
)"));
    // x was never set and prints as 0, but is written as 0.0 to stay a float. clearSavegame
    // dropped list and spot, so the last save holds p alone.
    EXPECT_EQ(out, (Lines{"3 1 two 12", "scripts::CVector{12,7}", "script::C3DVector 0 2.5",
                          "config\r\n{\r\np\r\n{\r\n    className \"C3DVector\"\r\n    x 0.0\r\n    y 2.5\r\n"
                          "    z 0.0\r\n}  //p\r\n}  //config\r\n"}));
}

TEST_F(ObjectFactoryTest, InitFunctionGetsTheFactory) {
    // The second argument names a script function that receives the new object. Its line is
    // printed first, so it runs before createObject returns. getSavegame gives an object even
    // though no save was loaded.
    Lines out = Run(R"(
init() {
    object f = createObject("CObjectFactory", "setUp");
    print(getType(f.getSavegame()));
}
setUp(f) {
    print(f.getClassName());
}
)");
    EXPECT_EQ(out, (Lines{"game::CObjectFactory", "object"}));
}

} // namespace
