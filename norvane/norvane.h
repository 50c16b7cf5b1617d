// norvane: every public header of the package.
#pragma once

#include "norvane/export.h"
#include "norvane/host/component.h"
#include "norvane/host/convert.h"
#include "norvane/host/cpu_paths.h"
#include "norvane/host/exception.h"
#include "norvane/host/file_stream.h"
#include "norvane/host/format.h"
#include "norvane/host/memory_stream.h"
#include "norvane/host/object.h"
#include "norvane/host/stream.h"
#include "norvane/host/string_list.h"
#include "norvane/host/version.h"

#include "norvane/core/data_block.h"
#include "norvane/core/key_schedule.h"
#include "norvane/core/key_schedule_side.h"
#include "norvane/core/sboxes.h"
#include "norvane/core/static_table.h"
#include "norvane/core/sub_key.h"
#include "norvane/core/vesk_cipher.h"

#include "norvane/frontend/cipher_mode.h"
#include "norvane/frontend/file_format.h"
#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/form_decoder.h"
#include "norvane/frontend/pack.h"
#include "norvane/frontend/zavidiz_cipher.h"

#include "norvane/components/bit_helpers.h"
#include "norvane/components/dcp_blockcipher.h"
#include "norvane/components/dcp_blowfish.h"
#include "norvane/components/dcp_hash.h"
#include "norvane/components/dcp_sha1.h"

#include "norvane/capi/norvane_c.h"
