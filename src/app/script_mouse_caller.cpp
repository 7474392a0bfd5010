#include "app/script_mouse_caller.h"

#include "scripts/command.h"
#include "scripts/value_pool.h"

void CScriptMouseCaller::CallCommand(const std::string& name,
                                     const std::vector<MouseScriptArgument>& arguments) {
    // The holder gives the arguments back on every way out, a throwing handler included.
    scripts::ValueListHolder args;
    for (const MouseScriptArgument& a : arguments) {
        if (const auto* i = std::get_if<std::int32_t>(&a))
            args.values.push_back(scripts::g_valuePool->newInt(*i));
        else
            args.values.push_back(scripts::g_valuePool->newFloat(std::get<float>(a)));
    }
    scripts::ValueHolder result(scripts::g_commandRepository->findCommand(name)->call(&args.values));
}
