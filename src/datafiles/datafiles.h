#pragma once
// The data files as the other subsystems see them: keyword trees, sprite animation, Targa
// images, gearboxes, the object factory and the script faces of configuration and streams.
// Code outside src/datafiles includes this header only.
#include "datafiles/anim_exceptions.h"
#include "datafiles/anim_handler.h"
#include "datafiles/anim_keywords.h"
#include "datafiles/directory.h"
#include "datafiles/gearbox.h"
#include "datafiles/image_exceptions.h"
#include "datafiles/keyword.h"
#include "datafiles/keyword_text.h"
#include "datafiles/object_factory.h"
#include "datafiles/script_config.h"
#include "datafiles/script_stream.h"
#include "datafiles/script_stream_save.h"
#include "datafiles/states_exceptions.h"
#include "datafiles/system_config.h"
#include "datafiles/targa_file.h"
