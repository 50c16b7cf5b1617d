{ NorvaneApi: the declarations of the norvane C interface (norvane/capi/norvane_c.h) for Free
  Pascal and Delphi, one to one. Every declaration of the binding lives in this unit; the
  classes over it are in the unit Norvane.

  Calling convention: stdcall on 32-bit Windows (the DLLs export the undecorated names there),
  cdecl everywhere else, as NV_CALL in the header. The library is libnorvane40 unless
  NORVANE30 is defined, which selects libnorvane30. }
unit NorvaneApi;

{$IFDEF FPC}
  {$MODE DELPHI}
  {$PACKRECORDS C}
{$ENDIF}

interface

const
{$IFDEF MSWINDOWS}
  {$IFDEF NORVANE30}
  NorvaneLibrary = 'libnorvane30.dll';
  {$ELSE}
  NorvaneLibrary = 'libnorvane40.dll';
  {$ENDIF}
{$ELSE}
  {$IFDEF DARWIN}
    {$IFDEF NORVANE30}
  NorvaneLibrary = 'libnorvane30.dylib';
    {$ELSE}
  NorvaneLibrary = 'libnorvane40.dylib';
    {$ENDIF}
  {$ELSE}
    { Free Pascal links this name as -lnorvane40 (libnorvane40.so). }
    {$IFDEF NORVANE30}
  NorvaneLibrary = 'norvane30';
    {$ELSE}
  NorvaneLibrary = 'norvane40';
    {$ENDIF}
  {$ENDIF}
{$ENDIF}

  { Status codes. }
  NV_OK = 0;
  NV_E_EXCEPTION = -1;
  NV_E_CONVERT = -2;
  NV_E_STREAM = -3;
  NV_E_READ = -4;
  NV_E_WRITE = -5;
  NV_E_FOPEN = -6;
  NV_E_FCREATE = -7;
  NV_E_NO_MEMORY = -8;
  NV_E_INVALID_ARGUMENT = -9;
  NV_E_BUFFER_TOO_SMALL = -10;
  NV_E_MIN_SIZE = -11;
  NV_E_MOD_SIZE = -12;
  NV_E_CIPHER_FAILURE = -13;
  NV_E_FILE = -14;
  NV_E_UNKNOWN = -15;
  { The codec's checks, one code each (their messages: docs/file-formats.md). }
  NV_E_FORMAT_VERSION = -16;
  NV_E_FORMAT_MODE = -17;
  NV_E_FORMAT_RESERVED = -18;
  NV_E_FORMAT_LENGTH = -19;
  NV_E_FORMAT_TRUNCATED = -20;
  NV_E_FORMAT_TRAILING = -21;
  NV_E_FORMAT_FILL = -22;
  NV_E_FORMAT_LINE_HEADER = -23;
  NV_E_FORMAT_LINE_SIZE = -24;
  NV_E_FORMAT_TOO_LONG = -25;
  NV_E_FORMAT_SEQUENCE = -26;
  NV_E_FORMAT_UNKNOWN = -27;
  NV_E_DIGEST_MISMATCH = -28;

  { What confirmed the key of a deciphered text. }
  NV_KEY_UNCHECKED = 0;
  NV_KEY_CHECKED_FILL = 1;
  NV_KEY_CHECKED_DIGEST = 2;

  { NV_API_VERSION, the interface version this unit declares (Pascal names ignore case, so
    the constant cannot share the name of the function nv_api_version). }
  NORVANE_API_VERSION = 2;

  NV_BLOCK_SIZE = 8;
  NV_SHA1_DIGEST_SIZE = 20;
  NV_SHA1_BLOCK_SIZE = 64;
  NV_TABLE_FILE_SIZE = 131088;

  { The algorithms whose bulk operations have more than one implementation (nv_cpu_path). }
  NV_CPU_VESK = 0;
  NV_CPU_SHA1 = 1;
  NV_CPU_BLOWFISH = 2;

  { Modes of the own cipher, as its formats store them (ECB is 1). }
  NV_MODE_OFB = 0;
  NV_MODE_ECB = 1;
  NV_MODE_CFB = 2;
  NV_MODE_CBC = 3;

  { The file formats. }
  NV_FORM_BYTES = 0;
  NV_FORM_LINE = 1;
  NV_FORM_VERSION = 1;
  NV_FORM_HEADER_SIZE = 12;
  NV_IV_SIZE = 8;
  NV_LINE_PREFIX = 'EHeader: ';
  NV_MAX_BYTE_FORM_TEXT = 2147483647;
  NV_MAX_LINE_TEXT = 2147483392;

  { What nv_codec_bound gives the bound of. }
  NV_CODEC_WRITER_UPDATE = 0;
  NV_CODEC_WRITER_FINISH = 1;
  NV_CODEC_READER_UPDATE = 2;

  NV_SEEK_BEGIN = 0;
  NV_SEEK_CURRENT = 1;
  NV_SEEK_END = 2;

type
  { size_t and the C integer types. }
  nv_size = NativeUInt;
  Pnv_size = ^nv_size;
  PNvHandle = ^Pointer;
  PNvUInt64 = ^UInt64;
  PNvInt64 = ^Int64;

  { The opaque handles. }
  Pnv_cipher = Pointer;
  Pnv_sha1 = Pointer;
  Pnv_blowfish = Pointer;
  Pnv_writer = Pointer;
  Pnv_reader = Pointer;

  nv_read_fn = function(context: Pointer; buffer: Pointer; count: Int32): Int32;
    {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF};
  nv_write_fn = function(context: Pointer; buffer: Pointer; count: Int32): Int32;
    {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF};
  nv_seek_fn = function(context: Pointer; offset: Int64; origin: Int32): Int64;
    {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF};
  nv_size_fn = function(context: Pointer): Int64;
    {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF};
  nv_set_size_fn = function(context: Pointer; size: Int64): Int32;
    {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF};

  nv_stream_callbacks = record
    context: Pointer;
    read: nv_read_fn;
    write: nv_write_fn;
    seek: nv_seek_fn;
    size: nv_size_fn;
    set_size: nv_set_size_fn;
  end;
  Pnv_stream_callbacks = ^nv_stream_callbacks;

{ Errors and identity. }
function nv_status_name(status: Integer): PAnsiChar;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_last_error_code: Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_last_error_message: PAnsiChar;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_last_error_copy(buffer: PAnsiChar; size: nv_size; needed: Pnv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_api_version: Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_host_version: Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_library_name: PAnsiChar;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_package_version: PAnsiChar;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_cpu_path(algorithm: Integer): PAnsiChar;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;

{ Choosing a path. }
function nv_set_cpu_path(algorithm: Integer; path: PAnsiChar): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_cpu_names_refused(buffer: PAnsiChar; size: nv_size; needed: Pnv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;

{ The own cipher's front end. }
function nv_cipher_create(out_: PNvHandle): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_cipher_destroy(cipher: Pnv_cipher): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_cipher_set_mode(cipher: Pnv_cipher; mode: Integer): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_cipher_get_mode(cipher: Pnv_cipher; mode: PInteger): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_cipher_set_iv(cipher: Pnv_cipher; iv: PByte): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_cipher_get_iv(cipher: Pnv_cipher; iv: PByte): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_cipher_encrypt_buffer(cipher: Pnv_cipher; buffer: Pointer; count: Int32;
  key: Pointer; key_len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_cipher_decrypt_buffer(cipher: Pnv_cipher; buffer: Pointer; count: Int32;
  key: Pointer; key_len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_cipher_string_size(cipher: Pnv_cipher; text_len: nv_size;
  line_len: Pnv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_cipher_encrypt_string(cipher: Pnv_cipher; text: Pointer; text_len: nv_size;
  key: Pointer; key_len: nv_size; out_: PAnsiChar; out_size: nv_size;
  out_len: Pnv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_cipher_decrypt_string(cipher: Pnv_cipher; line: PAnsiChar; line_len: nv_size;
  key: Pointer; key_len: nv_size; filter: Integer; out_: Pointer; out_size: nv_size;
  out_len: Pnv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_cipher_decrypt_text(cipher: Pnv_cipher; line: PAnsiChar; line_len: nv_size;
  key: Pointer; key_len: nv_size; filter: Integer; out_: Pointer; out_size: nv_size;
  out_len: Pnv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_cipher_encrypt_stream(cipher: Pnv_cipher; stream: Pnv_stream_callbacks;
  key: Pointer; key_len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_cipher_decrypt_stream(cipher: Pnv_cipher; stream: Pnv_stream_callbacks;
  key: Pointer; key_len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_cipher_encrypt_file(cipher: Pnv_cipher; path: PAnsiChar; position: Int64;
  key: Pointer; key_len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_cipher_decrypt_file(cipher: Pnv_cipher; path: PAnsiChar; position: Int64;
  key: Pointer; key_len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;

{ The file formats' codec: modes, sizes, writers, readers, whole streams and files. }
function nv_mode_is_chained(mode: Integer): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_mode_name(mode: Integer): PAnsiChar;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_mode_from_name(name: PAnsiChar; mode: PInteger): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_guess_form(first: Pointer; count: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_codec_size(form: Integer; mode: Integer; text_len: UInt64;
  size: PNvUInt64): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_codec_bound(form: Integer; what: Integer; piece_len: nv_size;
  bound: Pnv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_writer_create(out_: PNvHandle; form: Integer; mode: Integer; iv: PByte;
  key: Pointer; key_len: nv_size; text_len: UInt64): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_writer_destroy(writer: Pnv_writer): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_writer_update(writer: Pnv_writer; text: Pointer; text_len: nv_size; out_: Pointer;
  out_size: nv_size; out_len: Pnv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_writer_finish(writer: Pnv_writer; out_: Pointer; out_size: nv_size;
  out_len: Pnv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_reader_create(out_: PNvHandle; form: Integer; key: Pointer;
  key_len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_reader_destroy(reader: Pnv_reader): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_reader_set_input_size(reader: Pnv_reader; size: UInt64): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_reader_update(reader: Pnv_reader; in_: Pointer; in_len: nv_size; out_: Pointer;
  out_size: nv_size; out_len: Pnv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_reader_header(reader: Pnv_reader; ready: PInteger; mode: PInteger;
  text_len: PNvInt64; needs_iv: PInteger; iv_offset: PNvUInt64): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_reader_set_iv(reader: Pnv_reader; iv: PByte): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_reader_set_tail(reader: Pnv_reader; tail: Pointer; tail_len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_reader_finish(reader: Pnv_reader): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_reader_key_check(reader: Pnv_reader; key_check: PInteger): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_encrypt_stream(in_: Pnv_stream_callbacks; text_len: UInt64;
  out_: Pnv_stream_callbacks; form: Integer; mode: Integer; iv: PByte; key: Pointer;
  key_len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_decrypt_stream(in_: Pnv_stream_callbacks; out_: Pnv_stream_callbacks;
  key: Pointer; key_len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
{ expect_sha1: 20 bytes or nil; key_check: nil or where NV_KEY_* goes. }
function nv_decrypt_stream_checked(in_: Pnv_stream_callbacks; out_: Pnv_stream_callbacks;
  key: Pointer; key_len: nv_size; expect_sha1: PByte; key_check: PInteger): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_encrypt_file(source: PAnsiChar; target: PAnsiChar; form: Integer; mode: Integer;
  iv: PByte; key: Pointer; key_len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_decrypt_file(source: PAnsiChar; target: PAnsiChar; key: Pointer;
  key_len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_decrypt_file_checked(source: PAnsiChar; target: PAnsiChar; key: Pointer;
  key_len: nv_size; expect_sha1: PByte; key_check: PInteger): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;

{ SHA-1. }
function nv_sha1_create(out_: PNvHandle): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_sha1_destroy(hash: Pnv_sha1): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_sha1_clone(source: Pnv_sha1; out_: PNvHandle): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_sha1_init(hash: Pnv_sha1): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_sha1_update(hash: Pnv_sha1; data: Pointer; len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_sha1_final(hash: Pnv_sha1; digest: PByte): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_sha1_burn(hash: Pnv_sha1): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_sha1_digest(data: Pointer; len: nv_size; digest: PByte): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;

{ Blowfish. }
function nv_blowfish_create(out_: PNvHandle): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_blowfish_destroy(cipher: Pnv_blowfish): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_blowfish_init(cipher: Pnv_blowfish; key: Pointer; key_bits: Int32;
  iv: PByte): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_blowfish_init_str(cipher: Pnv_blowfish; passphrase: Pointer;
  len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_blowfish_reset(cipher: Pnv_blowfish): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_blowfish_burn(cipher: Pnv_blowfish): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_blowfish_encrypt_ecb(cipher: Pnv_blowfish; in_: Pointer; out_: Pointer): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_blowfish_decrypt_ecb(cipher: Pnv_blowfish; in_: Pointer; out_: Pointer): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_blowfish_encrypt_ecb_blocks(cipher: Pnv_blowfish; in_: Pointer; out_: Pointer;
  blocks: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_blowfish_decrypt_ecb_blocks(cipher: Pnv_blowfish; in_: Pointer; out_: Pointer;
  blocks: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_blowfish_encrypt_cbc(cipher: Pnv_blowfish; in_: Pointer; out_: Pointer;
  len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_blowfish_decrypt_cbc(cipher: Pnv_blowfish; in_: Pointer; out_: Pointer;
  len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_blowfish_encrypt_cfb8(cipher: Pnv_blowfish; in_: Pointer; out_: Pointer;
  len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_blowfish_decrypt_cfb8(cipher: Pnv_blowfish; in_: Pointer; out_: Pointer;
  len: nv_size): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;

{ The static table. }
function nv_table_cell(row: UInt32; col: UInt32; value: PWord): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;
function nv_table_save(path: PAnsiChar): Integer;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF}; external NorvaneLibrary;

implementation

end.
