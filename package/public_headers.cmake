# The public headers, by the path that users include: norvane/norvane.h, every header that
# it includes, and the export macro. They are installed with these paths and no other
# header is; tests/package checks the list against norvane/norvane.h.
set(NORVANE_PUBLIC_HEADERS
  norvane/norvane.h
  norvane/export.h

  norvane/host/component.h
  norvane/host/convert.h
  norvane/host/cpu_paths.h
  norvane/host/exception.h
  norvane/host/file_stream.h
  norvane/host/format.h
  norvane/host/memory_stream.h
  norvane/host/object.h
  norvane/host/stream.h
  norvane/host/string_list.h
  norvane/host/version.h

  norvane/core/data_block.h
  norvane/core/key_schedule.h
  norvane/core/key_schedule_side.h
  norvane/core/sboxes.h
  norvane/core/static_table.h
  norvane/core/sub_key.h
  norvane/core/vesk_cipher.h

  norvane/frontend/cipher_mode.h
  norvane/frontend/file_format.h
  norvane/frontend/form_codec.h
  norvane/frontend/form_decoder.h
  norvane/frontend/pack.h
  norvane/frontend/zavidiz_cipher.h

  norvane/components/bit_helpers.h
  norvane/components/dcp_blockcipher.h
  norvane/components/dcp_blowfish.h
  norvane/components/dcp_hash.h
  norvane/components/dcp_sha1.h

  norvane/capi/norvane_c.h
)

# The file in the source tree that a public header path names: every header lives beside its
# sources, under the same path.
function(norvane_public_header_source header out)
  get_filename_component(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR} DIRECTORY)
  set(${out} ${root}/${header} PARENT_SCOPE)
endfunction()
