#pragma once
// The script interpreter as the other subsystems see it: values and the value pool, script
// objects, containers, namespaces, the command repository, the calls in progress, the
// interpreter's state, the loader and script exceptions.
// Code outside src/scripts includes this header only.
#include "scripts/call_stack.h"
#include "scripts/command.h"
#include "scripts/debugger.h"
#include "scripts/expression.h"
#include "scripts/internal_command_wrapper.h"
#include "scripts/interpreter_lifecycle.h"
#include "scripts/interpreter_state.h"
#include "scripts/loader.h"
#include "scripts/map.h"
#include "scripts/namespace.h"
#include "scripts/script_command.h"
#include "scripts/script_exception.h"
#include "scripts/script_object.h"
#include "scripts/statement.h"
#include "scripts/timer_keep_alive.h"
#include "scripts/value.h"
#include "scripts/value_pool.h"
#include "scripts/vector.h"
#include "scripts/vector_3d.h"
