# Runs qorl-demo on one case of the table below and checks its exit status,
# its output and the files it writes.
#   cmake -DDEMO=path [-DEMULATOR=cmd] -DWORK=dir -DDATA=dir -DPNG=ON|OFF
#         -DDEFLATE=ON|OFF (whether the demo reads PNG and measures deflate;
#         the png-* cases need PNG)
#         -DBAD_FILTER=lib -DBAD_RLE=lib -DEMPTY=lib -DRLE_SATURATED=lib
#         -DRLE_EXACT_MAX=lib (stand-ins for the library)
#         -DCASE=name -P run_demo_case.cmake
#
# Fixtures are written by this script, so their pixel bytes are printable
# letters: "P5\n4 1\n255\nABCD" is a 4 x 1 grey image of 65, 66, 67, 68.

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# expect: ok (exit 0, nothing on stderr), error (exit 1, one line on stderr)
# or usage (exit 2, one line on stderr).
set(expect error)
set(stdout_match "")
set(stderr_match "")
set(fixture "")
set(args "")
set(json_expect "")
set(expect_files "")
set(expect_sizes "")
set(expect_view "")
set(expect_folders_of "")
# An empty argument after the others (CMake drops empty list elements).
set(empty_last_arg OFF)
# ROOT=ENTRY,ENTRY...: all that the folder WORK/ROOT holds after the run
# (links not followed), to show that nothing was written there.
set(expect_trees "")
# PATH=TEXT: a file under WORK that must hold exactly TEXT (or hex:DIGITS,
# those bytes) after the run.
set(expect_contents "")

macro(fixture_file content)
  file(WRITE "${WORK}/fixture" "${content}")
  set(args "${WORK}/fixture")
endmacro()

set(p7_header "P7\nWIDTH 2\nHEIGHT 2\nMAXVAL 255\n")
# A number, or "-" where the build measures no deflate sizes.
if(DEFLATE)
  set(deflate_field "[0-9]+ +[0-9]+\\.[0-9][0-9]")
else()
  set(deflate_field "- +-")
endif()
set(table_head "filter +zeros % +bits/sample +deflate bytes +deflate % +rle bytes +rle % "
               "+encode MB/s +decode MB/s +enc/memcpy +dec/memcpy +round trip\n")
# The header's lines up to the first image.
set(run_head "^qorl-demo [0-9.]+, library [^\n]+\n"
             "kernel level: [A-Za-z0-9.-]+, what the library picks on this CPU \\([^\n]+\\)\n"
             "timing: MB/s = 10\\^6 bytes/s, best of 5 runs of at least 2 ms each[^\n]*\n"
             "inputs: PNM \\(P5, P6, P7\\) (and PNG|only. PNG is not read \\(built without libpng\\))\n\n")
if(CASE STREQUAL "builtin")
  set(expect ok)
  # The run-length sizes are the library's and fixed; the deflate sizes may
  # vary with zlib's version.
  set(stdout_match ${run_head}
                   "built-in image: 640 x 480 pixels, 3 channels \\(RGB\\), 921600 bytes, "
                   "6\\.043 bits/sample raw\n"
                   "timed [^\n]+ of source and destination[^\n]*. memcpy [0-9]+ MB/s\n"
                   ${table_head}
                   "none +0\\.00 +6\\.043 +${deflate_field} +989341 +107\\.35 +- +- +- +- +-( +best)?\n"
                   "left +52\\.40 +2\\.958 +${deflate_field} +1035049 +112\\.31 +[0-9]+ +[0-9]+ "
                   "+[0-9]+\\.[0-9][0-9] +[0-9]+\\.[0-9][0-9] +exact[^\n]*\n"
                   "up +52\\.60 +2\\.900 +[^\n]* exact[^\n]*\n"
                   "paeth +53\\.46 +2\\.823 +[^\n]* exact[^\n]*\n"
                   "gradient +51\\.02 +3\\.121 +[^\n]* exact[^\n]*\n"
                   "best: [a-z]+, [^\n]*bits/sample against 6\\.043 for none[^\n]*\n\n"
                   "run-length of +values +encode MB/s +decode MB/s +enc/memcpy +dec/memcpy "
                   "+round trip\n"
                   "none +307200 +[0-9]+ +[0-9]+ +[0-9]+\\.[0-9][0-9] +[0-9]+\\.[0-9][0-9] +exact\n"
                   "left +307200 [^\n]+ exact\nup [^\n]+ exact\npaeth [^\n]+ exact\n"
                   "gradient [^\n]+ exact\n$")
elseif(CASE STREQUAL "help")
  set(args --help)
  set(expect ok)
  # Every column and unit is explained.
  set(stdout_match "^usage: qorl-demo .*--format text|csv|json.*--out DIR.*--viewable.*--version"
                   ".*zeros % .*bits/sample +order-0 Shannon entropy.*deflate bytes +the plane "
                   "compressed with zlib's deflate at level 6.*rle bytes .*32-bit values.*"
                   "encode MB/s +the filter's throughput, 10\\^6 bytes.*round trip.*"
                   "worse than none.*best of 5 runs.*caches.*kernel level.*CPUID.*Exit status")
elseif(CASE STREQUAL "version")
  set(args --version)
  set(expect ok)
  # (A ';' would split the pattern: '.' stands for it.)
  set(stdout_match "^qorl-demo [0-9]+\\.[0-9]+\\.[0-9]+ \\(qorl_core.h [0-9.]+. PNG: "
                   "[^\n]+. deflate: [^\n]+\\)\n$")
elseif(CASE STREQUAL "p5")
  fixture_file("P5\n# a comment\n4 3\n255\nABCDEFGHIJKL")
  set(expect ok)
  set(stdout_match "4 x 3 pixels, 1 channel \\(grey\\), 12 bytes")
elseif(CASE STREQUAL "p6")
  fixture_file("P6 2 2 200\nABCDEFGHIJKL")
  set(expect ok)
  set(stdout_match "2 x 2 pixels, 3 channels \\(RGB\\), 12 bytes")
elseif(CASE MATCHES "^p7-([1-4])$")
  set(depth ${CMAKE_MATCH_1})
  math(EXPR bytes "4 * ${depth}")
  string(SUBSTRING "ABCDEFGHIJKLMNOP" 0 ${bytes} pixels)
  fixture_file("${p7_header}DEPTH ${depth}\nTUPLTYPE SOMETHING ELSE\nENDHDR\n${pixels}")
  set(expect ok)
  set(stdout_match "2 x 2 pixels, ${depth} channels? \\([a-zA-Z+]+\\), ${bytes} bytes")
elseif(CASE STREQUAL "out-dir")
  # Left residuals of 65, 66, 68, 71: 65 + 128, then the differences 1, 2, 3.
  fixture_file("P5\n4 1\n255\nABDG")
  list(APPEND args --out "${WORK}/planes")
  set(expect ok)
  set(stdout_match "\nwrote 5 files to [^\n]*planes:\n"
                   " +[^\n]*image\\.pgm +the image as read\n"
                   " +[^\n]*left\\.pgm +left residuals, the bytes as they are\n"
                   " +[^\n]*up\\.pgm [^\n]+\n +[^\n]*paeth\\.pgm [^\n]+\n +[^\n]*gradient\\.pgm [^\n]+\n$")
  set(expect_files image.pgm=ABDG left.pgm=c1010203)
elseif(CASE STREQUAL "out-dir-builtin")
  set(args --out "${WORK}/planes")
  set(expect ok)
  set(expect_sizes image.ppm left.ppm up.ppm paeth.ppm gradient.ppm)
elseif(CASE STREQUAL "out-viewable")
  # The viewable Left residuals: c1 01 02 03 + 128 = 41 81 82 83.
  fixture_file("P5\n4 1\n255\nABDG")
  list(APPEND args --out "${WORK}/planes" --viewable)
  set(expect ok)
  set(stdout_match "\nwrote 9 files to [^\n]*\n.*left\\.pgm +left residuals, the bytes as they are\n"
                   " +[^\n]*left-view\\.(png|pgm) +left residuals \\+ 128, for viewing\n")
  set(expect_files left.pgm=c1010203)
  set(expect_view left-view=41818283)
elseif(CASE STREQUAL "out-several")
  # Two images of the same name get folders of their own.
  file(MAKE_DIRECTORY "${WORK}/a" "${WORK}/b")
  file(WRITE "${WORK}/a/x.pgm" "P5\n4 1\n255\nABDG")
  file(WRITE "${WORK}/b/x.pgm" "P5\n2 1\n255\nAB")
  set(args --out "${WORK}/planes" "${WORK}/a/x.pgm" "${WORK}/b/x.pgm")
  set(expect ok)
  set(stdout_match "wrote 5 files to [^\n]*planes[/\\]x:\n.*wrote 5 files to [^\n]*planes[/\\]x-2:\n")
  set(expect_files x/image.pgm=ABDG x/left.pgm=c1010203 x-2/image.pgm=AB)
elseif(CASE STREQUAL "out-odd-names")
  # File names whose stems are "..", ".", only dots and spaces, a Windows
  # device, or the same in another folder or another case: each image's files
  # go to a folder of their own inside planes/, and nothing beside planes/ is
  # created or changed (top/image.pgm is where the stem ".." would write).
  set(odd_names "..." "..ppm" ". ." " . .pgm" "nul.pgm" "x.pgm" "X.pgm")
  file(MAKE_DIRECTORY "${WORK}/in" "${WORK}/other" "${WORK}/top")
  file(WRITE "${WORK}/top/image.pgm" "not to be touched")
  set(args --out "${WORK}/top/planes")
  set(odd_pixels "")
  set(letters ABCDEFGHIJKLMNOPQRSTUVWXYZ)
  set(i 1)
  foreach(name IN LISTS odd_names)
    string(SUBSTRING "${letters}" 0 ${i} pixels)
    file(WRITE "${WORK}/in/${name}" "P5\n${i} 1\n255\n${pixels}")
    list(APPEND args "${WORK}/in/${name}")
    list(APPEND odd_pixels "${pixels}")
    math(EXPR i "${i} + 1")
  endforeach()
  string(SUBSTRING "${letters}" 0 ${i} pixels)
  file(WRITE "${WORK}/other/x.pgm" "P5\n${i} 1\n255\n${pixels}")
  list(APPEND args "${WORK}/other/x.pgm")
  list(APPEND odd_pixels "${pixels}")
  set(expect ok)
  set(expect_folders_of "${odd_pixels}")
# Which filter, how much: the best one and its gain, and the filters that
# make the image worse than its raw samples.
elseif(CASE STREQUAL "best-and-worse")
  set(args "${DATA}/walk-64x32.pgm")
  set(expect ok)
  if(DEFLATE)
    set(stdout_match "\nnone +[^\n]* - +- +-\n"
                     "left +[^\n]* exact +best\n"
                     "up +[^\n]* exact +worse than none \\(bits/sample, deflate\\)\n"
                     "paeth +[^\n]* exact\n"
                     "gradient +[^\n]* exact\n"
                     "best: left, deflate [0-9.]+ % of raw against [0-9.]+ % for none "
                     "\\([0-9.]+ % smaller\\). 2\\.471 bits/sample against 7\\.447 for none "
                     "\\(66\\.8 % fewer\\)\n")
  else()
    set(stdout_match "\nup +[^\n]* exact +worse than none \\(bits/sample\\)\n"
                     "paeth +[^\n]* exact\ngradient +[^\n]* exact\nbest: left, 2\\.471 bits/sample")
  endif()
elseif(CASE STREQUAL "best-is-none")
  # Two levels scattered at random: every filter spreads them further.
  fixture_file("P5 8 8 255\nzAzAAAzAAAAzzAAAzAAAAzAAAAzzAAzAAAzAAAAzzzzzzzAAAAzzzzzAAzAzAzzA")
  set(expect ok)
  set(stdout_match "\nnone +[^\n]* - +- +- +best\n"
                   "left +[^\n]* exact +worse than none \\(bits/sample[^\n]*\n"
                   "up +[^\n]* exact +worse than none[^\n]*\n"
                   "paeth +[^\n]* exact +worse than none[^\n]*\n"
                   "gradient +[^\n]* exact +worse than none[^\n]*\n"
                   "best: none. no filter makes this image ")
elseif(CASE STREQUAL "out-of-cache")
  # Every call on another copy of its buffers: at least twice the cache in
  # all (a 12-byte plane takes its own cache line in each copy).
  fixture_file("P6\n2 2\n255\nABCDEFGHIJKL")
  list(APPEND args --out-of-cache)
  set(expect ok)
  set(stdout_match "\ntiming: [^\n]*, out of cache[^\n]*\n"
                   ".*\ntimed out of cache: [0-9]+ copies of 24 bytes of source and destination, "
                   "[^\n]*. memcpy [0-9]+ MB/s\n"
                   ".*\nleft +[^\n]* +[0-9]+\\.[0-9][0-9] +[0-9]+\\.[0-9][0-9] +exact[^\n]*\n")
# Output for programs.
elseif(CASE STREQUAL "format-csv")
  fixture_file("P5\n4 1\n255\nABDG")
  list(APPEND args --format csv)
  set(expect ok)
  set(stdout_match "^image,width,height,channels,bytes,conversion,plane,exported,zeros_percent,"
                   "bits_per_sample,deflate_bytes,deflate_percent,rle_bytes,rle_percent,"
                   "encode_mbs,decode_mbs,round_trip,rle_encode_mbs,rle_decode_mbs,rle_round_trip,"
                   "change_percent,worse_than_none,best,in_cache,kernel_level,residual_file,"
                   "viewable_file,image_bytes,memcpy_mbs,encode_memcpy_ratio,decode_memcpy_ratio,"
                   "timing,rle_encode_memcpy_ratio,rle_decode_memcpy_ratio\n"
                   "[^\n,]*fixture,4,1,1,4,,none,1,0\\.00,2\\.0000,[0-9]*,[0-9.]*,13,325\\.00,"
                   ",,,[0-9]+,[0-9]+,exact,0\\.00,,[01],[01],[a-z0-9]+,,,,[0-9]+,,,in cache,"
                   "[0-9]+\\.[0-9][0-9],[0-9]+\\.[0-9][0-9]\n"
                   "[^\n,]*fixture,4,1,1,4,,left,1,0\\.00,2\\.0000,[0-9]*,[0-9.]*,13,325\\.00,"
                   "[0-9]+,[0-9]+,exact,[0-9]+,[0-9]+,exact,[-0-9.]+,[a-z/, \"]*,[01],[01],[a-z0-9]+,,,,"
                   "[0-9]+,[0-9]+\\.[0-9][0-9],[0-9]+\\.[0-9][0-9],in cache,[0-9]+\\.[0-9][0-9],"
                   "[0-9]+\\.[0-9][0-9]\n"
                   "[^\n,]*fixture,[^\n]*,up,[^\n]*\n[^\n,]*fixture,[^\n]*,paeth,[^\n]*\n"
                   "[^\n,]*fixture,[^\n]*,gradient,[^\n]*\n$")
elseif(CASE STREQUAL "format-json")
  list(APPEND args --format json --out "${WORK}/planes" --viewable)
  set(expect ok)
  set(json_expect
    "program=qorl-demo" "images LENGTH=1" "images 0 name=built-in image" "images 0 width=640"
    "images 0 channels=3" "images 0 layout=RGB" "images 0 planes LENGTH=5"
    "images 0 planes 0 plane=none" "images 0 planes 0 run_length stream_bytes=989341"
    "images 0 planes 1 plane=left" "images 0 planes 1 round_trip=exact"
    "images 0 planes 1 run_length stream_bytes=1035049"
    "images 0 planes 1 run_length round_trip=exact" "images 0 planes 4 plane=gradient"
    "timing runs=5" "timing out_of_cache=OFF" "images 0 timing_copies=1"
    "images 0 files LENGTH=9" "images 0 files 1 content=residuals"
    "images 0 files 2 content=viewable residuals")
elseif(CASE STREQUAL "format-json-several")
  # The image that cannot be read is recorded in the document, and the exit
  # status says so.
  fixture_file("P5\n4 1\n255\nABDG")
  list(APPEND args --format json "${WORK}/no-such-file.pgm" "${DATA}/walk-64x32.pgm")
  set(stdout_match "^{")
  set(stderr_match "no-such-file.pgm': cannot open the file")
  set(json_expect
    "images LENGTH=3" "images 0 bytes=4" "images 1 name=${WORK}/no-such-file.pgm"
    "images 2 best plane=left" "images 2 planes 2 worse_bits_per_sample=ON")
elseif(CASE STREQUAL "several-images")
  fixture_file("P5\n4 1\n255\nABDG")
  list(APPEND args "${DATA}/walk-64x32.pgm")
  set(expect ok)
  set(stdout_match ${run_head}
                   "[^\n]*fixture: 4 x 1 pixels.*\nbest: [^\n]*\n.*\n"
                   "[^\n]*walk-64x32.pgm: 64 x 32 pixels.*\nbest: left, ")
elseif(CASE STREQUAL "several-images-one-bad")
  # The others are still reported.
  fixture_file("P5\n4 1\n255\nABDG")
  list(APPEND args "${WORK}/no-such-file.pgm")
  set(stdout_match "fixture: 4 x 1 pixels")
  set(stderr_match "no-such-file.pgm': cannot open the file")
# The largest stream size the interface can report: a stream of exactly that
# size fits, a longer one is reported with the same, saturated, size.
elseif(CASE STREQUAL "rle-saturated")
  set(args --library "${RLE_SATURATED}")
  set(expect ok)
  set(stdout_match "\nnone +[^\n]* > 2 GiB +- +- +- +-[^\n]*\n"
                   ".*\nnone +307200  \\(the stream would exceed 2 GiB\\)\n"
                   "up +307200  \\(the stream would exceed 2 GiB\\)\n$")
elseif(CASE STREQUAL "rle-exact-max")
  set(args --library "${RLE_EXACT_MAX}")
  set(expect ok)
  set(stdout_match "\nnone +[^\n]* 2147483647 +[0-9.]+ +- +- +-[^\n]*\n"
                   ".*\nnone +307200 +[0-9]+ +[0-9]+ +[0-9.]+ +[0-9.]+ +exact\n"
                   "up +307200 +[0-9]+ +[0-9]+ +[0-9.]+ +[0-9.]+ +exact\n$")
elseif(CASE STREQUAL "png-rgba")
  set(args "${DATA}/rgba-3x2.png" --out "${WORK}/planes")
  set(expect ok)
  set(stdout_match "3 x 2 pixels, 4 channels \\(RGBA\\), 24 bytes")
  set(expect_files image.pam=0a141eff0b151f800c1620000d1721010e1822020f192303)
elseif(CASE STREQUAL "png-palette")
  set(args "${DATA}/palette-4x2.png")
  set(expect ok)
  set(stdout_match "4 x 2 pixels, 3 channels \\(RGB\\), 24 bytes, [^\n]*. "
                   "PNG palette of 3 colours \\(8-bit indices\\) expanded to RGB\n")
# What reading did to a PNG that holds no plain 8-bit channels is said in the
# header line.
elseif(CASE STREQUAL "png-palette-alpha")
  set(args "${DATA}/palette-trns-3x1.png")
  set(expect ok)
  set(stdout_match "3 x 1 pixels, 4 channels \\(RGBA\\), [^\n]*expanded to RGBA \\(the palette has transparency\\)\n")
elseif(CASE STREQUAL "png-1-bit")
  set(args "${DATA}/grey1-5x2.png")
  set(expect ok)
  set(stdout_match "5 x 2 pixels, 1 channel \\(grey\\), [^\n]*. PNG 1-bit grey scaled to 8 bits")
elseif(CASE STREQUAL "png-grey-alpha")
  set(args "${DATA}/grey-alpha-2x2.png")
  set(expect ok)
  set(stdout_match "2 x 2 pixels, 2 channels \\(grey\\+alpha\\), [^\n]*. PNG grey\\+alpha: 2 channels, grey then alpha\n")
elseif(CASE STREQUAL "png-grey-transparent")
  set(args "${DATA}/grey-trns-3x1.png")
  set(expect ok)
  set(stdout_match "3 x 1 pixels, 2 channels \\(grey\\+alpha\\), [^\n]*transparent grey level expanded to grey\\+alpha\n")
elseif(CASE STREQUAL "png-interlaced")
  set(args "${DATA}/interlaced-3x3.png")
  set(expect ok)
  set(stdout_match "3 x 3 pixels, 3 channels \\(RGB\\), [^\n]*. interlaced PNG, de-interlaced\n")
# PNM headers that are valid, if unusual.
elseif(CASE STREQUAL "pnm-comment-after-maxval")
  fixture_file("P5\n2 1\n255#c\nAB")
  set(expect ok)
  set(stdout_match "2 x 1 pixels, 1 channel \\(grey\\), 2 bytes")
elseif(CASE STREQUAL "pnm-cr-comments")
  fixture_file("P6\r# one\r1 1\r# two\r255\rABC")
  set(expect ok)
  set(stdout_match "1 x 1 pixels, 3 channels \\(RGB\\), 3 bytes")
elseif(CASE STREQUAL "pnm-zero-padded")
  fixture_file("P5 00000000002 00000000001 00000000255\nAB")
  set(expect ok)
  set(stdout_match "2 x 1 pixels, 1 channel \\(grey\\), 2 bytes")
# Files the demo refuses: exit 1 and one line naming the file and the reason.
elseif(CASE STREQUAL "missing")
  set(args "${WORK}/no-such-file.pnm")
  set(stderr_match "cannot open the file: [Nn]o such file")
elseif(CASE STREQUAL "dev-zero")
  # A device without end: refused after its first byte.
  set(args /dev/zero)
  set(stderr_match "'/dev/zero': not a PNM")
elseif(CASE STREQUAL "directory")
  set(args "${WORK}")
  set(stderr_match "is a directory")
elseif(CASE STREQUAL "empty")
  fixture_file("")
  set(stderr_match "empty file")
elseif(CASE STREQUAL "wrong-magic")
  fixture_file("GIF89a....")
  set(stderr_match "not a PNM")
elseif(CASE STREQUAL "ascii-pnm")
  fixture_file("P2\n2 1\n255\n1 2\n")
  set(stderr_match "unsupported PNM kind P2")
elseif(CASE STREQUAL "truncated-header")
  fixture_file("P6\n640 48")
  set(stderr_match "truncated header")
elseif(CASE STREQUAL "truncated-pixels")
  fixture_file("P6\n4 4\n255\nABCDEFGHIJ")
  set(stderr_match "truncated pixel data \\(10 of 48 bytes\\)")
elseif(CASE STREQUAL "maxval-16-bit")
  fixture_file("P5\n2 1\n65535\nABCD")
  set(stderr_match "maxval 65535")
elseif(CASE STREQUAL "five-channels")
  fixture_file("${p7_header}DEPTH 5\nENDHDR\nABCDEFGHIJKLMNOPQRST")
  set(stderr_match "channel count 5")
elseif(CASE STREQUAL "zero-width")
  fixture_file("P5\n0 4\n255\n")
  set(stderr_match "empty image")
elseif(CASE STREQUAL "huge")
  fixture_file("P6\n4000000000 4000000000\n255\nABC")
  set(stderr_match "image too large")
elseif(CASE STREQUAL "pam-no-depth")
  fixture_file("P7\nWIDTH 2\nHEIGHT 2\nMAXVAL 255\nENDHDR\nABCD")
  set(stderr_match "lacks")
elseif(CASE STREQUAL "png-16-bit")
  set(args "${DATA}/grey16-2x2.png")
  if(PNG)
    set(stderr_match "16-bit PNG")
  else()
    set(stderr_match "reads no PNG")
  endif()
elseif(CASE STREQUAL "png-truncated")
  set(args "${DATA}/truncated.png")
  if(PNG)
    set(stderr_match "PNG")
  else()
    set(stderr_match "reads no PNG")
  endif()
elseif(CASE STREQUAL "out-dir-is-a-file")
  file(WRITE "${WORK}/planes" "")
  set(args --out "${WORK}/planes")
  set(stderr_match "cannot create the directory")
elseif(CASE STREQUAL "missing-library")
  set(args --library "${WORK}/no-such-library")
  set(stderr_match "cannot load the library")
# Libraries that get something wrong: the demo says which row and fails.
elseif(CASE STREQUAL "inexact-filter")
  set(args --library "${BAD_FILTER}")
  set(stdout_match "\nleft [^\n]* NOT EXACT\nup [^\n]* exact[^\n]*\npaeth +\\(not in this library\\)"
                   ".*\nnone +\\(the library has no run-length coder\\)\n")
  set(stderr_match "built-in image: a round trip was not exact")
elseif(CASE STREQUAL "inexact-run-length")
  set(args --library "${BAD_RLE}")
  set(stdout_match "\nup [^\n]* exact[^\n]*\n.*\nrun-length of [^\n]*\n"
                   "none +307200 [^\n]* NOT EXACT\nup +307200 [^\n]* NOT EXACT\n")
  set(stderr_match "a round trip was not exact")
elseif(CASE STREQUAL "no-filters")
  set(args --library "${EMPTY}")
  set(stderr_match "exports no filter functions")
# Bad command lines: exit 2 and one line.
elseif(CASE STREQUAL "unknown-option")
  set(args --frobnicate)
  set(expect usage)
  set(stderr_match "unknown option '--frobnicate'")
elseif(CASE STREQUAL "out-without-dir")
  set(args --out)
  set(expect usage)
  set(stderr_match "--out needs a value")
elseif(CASE STREQUAL "unknown-format")
  set(args --format xml)
  set(expect usage)
  set(stderr_match "unknown format 'xml'")
elseif(CASE STREQUAL "viewable-without-out")
  set(args --viewable)
  set(expect usage)
  set(stderr_match "--viewable needs --out")
# An empty name is a missing file (a script's unset variable), never a sign
# for the built-in image; an empty value of an option is no value.
elseif(CASE STREQUAL "empty-name")
  set(empty_last_arg ON)
  set(stderr_match "^qorl-demo: '': cannot open the file: the name is empty\n$")
elseif(CASE STREQUAL "empty-name-json")
  fixture_file("P5\n4 1\n255\nABDG")
  list(PREPEND args --format json)
  set(empty_last_arg ON)
  set(stdout_match "^{")
  set(stderr_match "'': cannot open the file: the name is empty")
  set(json_expect "images LENGTH=2" "images 0 bytes=4" "images 1 name="
                  "images 1 error='': cannot open the file: the name is empty")
elseif(CASE STREQUAL "out-empty-name")
  set(args --out)
  set(empty_last_arg ON)
  set(expect usage)
  set(stderr_match "--out needs a value, not an empty one")
elseif(CASE STREQUAL "library-empty-name")
  set(args --library)
  set(empty_last_arg ON)
  set(expect usage)
  set(stderr_match "--library needs a value, not an empty one")
# --out never replaces a file it was asked to read, and refuses before it
# writes anything: an input where an image's file goes, in an image's folder
# of a run of several, and where a viewable plane goes.
elseif(CASE STREQUAL "out-input-is-output")
  file(MAKE_DIRECTORY "${WORK}/D")
  file(WRITE "${WORK}/D/left.pgm" "P5\n4 1\n255\nABDG")
  set(args --out "${WORK}/D" "${WORK}/D/left.pgm")
  set(stderr_match "D[/\\]left.pgm' is the input '[^']*D/left.pgm': --out would replace it")
  set(expect_trees "D=left.pgm")
  set(expect_contents "D/left.pgm=P5\n4 1\n255\nABDG")
elseif(CASE STREQUAL "out-input-in-image-folder")
  file(MAKE_DIRECTORY "${WORK}/D/left")
  file(WRITE "${WORK}/D/left/left.pgm" "P5\n4 1\n255\nABDG")
  fixture_file("P5\n2 1\n255\nAB")
  list(PREPEND args --out "${WORK}/D" "${WORK}/D/left/left.pgm")
  set(stderr_match "D[/\\]left[/\\]left.pgm' is the input")
  set(expect_trees "D=left,left/left.pgm")
  set(expect_contents "D/left/left.pgm=P5\n4 1\n255\nABDG")
elseif(CASE STREQUAL "out-input-is-viewable")
  file(MAKE_DIRECTORY "${WORK}/D")
  if(PNG)
    set(view left-view.png)
    file(COPY_FILE "${DATA}/rgba-3x2.png" "${WORK}/D/${view}")
  else()
    set(view left-view.pgm)
    file(WRITE "${WORK}/D/${view}" "P5\n4 1\n255\nABDG")
  endif()
  set(args --out "${WORK}/D" --viewable "${WORK}/D/${view}")
  set(stderr_match "D[/\\]${view}' is the input")
  set(expect_trees "D=${view}")
# --out follows no link inside DIR: not a file's (whose target is not
# touched) nor an image's folder's (nothing is written where it points).
elseif(CASE STREQUAL "out-link-to-a-file")
  file(MAKE_DIRECTORY "${WORK}/D")
  file(WRITE "${WORK}/victim" "not to be touched")
  file(CREATE_LINK ../victim "${WORK}/D/left.pgm" SYMBOLIC)
  fixture_file("P5\n4 1\n255\nABDG")
  list(PREPEND args --out "${WORK}/D")
  set(stderr_match "D[/\\]left.pgm' is a symbolic link")
  set(expect_trees "D=left.pgm")
  set(expect_contents "victim=not to be touched")
elseif(CASE STREQUAL "out-link-to-a-folder")
  file(MAKE_DIRECTORY "${WORK}/D2" "${WORK}/E" "${WORK}/in")
  file(CREATE_LINK ../E "${WORK}/D2/ok" SYMBOLIC)
  file(WRITE "${WORK}/in/ok.pgm" "P5\n4 1\n255\nABDG")
  file(WRITE "${WORK}/in/other.pgm" "P5\n2 1\n255\nAB")
  set(args --out "${WORK}/D2" "${WORK}/in/ok.pgm" "${WORK}/in/other.pgm")
  set(stderr_match "D2[/\\]ok' is a symbolic link")
  set(expect_trees "D2=ok" "E=")
# PNM samples of fewer than 8 bits are scaled, as PNG ones are, and said to
# be; a sample above the maxval is refused.
elseif(CASE STREQUAL "pnm-low-maxval")
  set(args "${DATA}/maxval15-4x1.pgm" --out "${WORK}/planes")
  set(expect ok)
  set(stdout_match "maxval15-4x1.pgm: 4 x 1 pixels, 1 channel \\(grey\\), 4 bytes, [^\n]*. "
                   "PNM maxval 15 scaled to 8 bits \\(0 to 0, 15 to 255\\)\n")
  set(expect_files image.pgm=0055aaff)
  string(HEX "P5\n4 1\n255\n" header)
  set(expect_contents "planes/image.pgm=hex:${header}0055aaff")
elseif(CASE STREQUAL "pnm-low-maxval-json")
  set(args --format json "${DATA}/maxval15-4x1.pgm")
  set(expect ok)
  set(json_expect "images 0 conversion=PNM maxval 15 scaled to 8 bits (0 to 0, 15 to 255)")
elseif(CASE STREQUAL "pnm-above-maxval")
  set(args "${DATA}/above-maxval15-4x1.pgm")
  set(stderr_match "above-maxval15-4x1.pgm': sample 16 above the maxval 15 "
                   "\\(row 0, column 2, channel 0\\)")
# The kernel level line on the CPU the tests run on: the riscv64 build's
# run under qemu-user, whose CPU (QEMU_CPU) says which levels the library
# grants and so what the demo must name, and what the next level needs.
elseif(CASE STREQUAL "level-line")
  set(expect ok)
  set(cpu "$ENV{QEMU_CPU}")
  set(vlen 128)  # qemu's default length
  if(cpu MATCHES "vlen=([0-9]+)")
    set(vlen ${CMAKE_MATCH_1})
  endif()
  set(line "\nkernel level: ")
  if(NOT cpu MATCHES "(^|,)v=true")
    string(APPEND line "scalar, [^\n]*: no level. rvv needs the V extension among the hardware "
                       "capabilities\\)\n")
  elseif(vlen GREATER_EQUAL 512)
    string(APPEND line "rvv512, [^\n]*: levels rvv rvv512\\)\n")
  else()
    string(APPEND line "rvv, [^\n]*: levels rvv. rvv512 needs vectors of 512 bits or more "
                       "\\(these have ${vlen}\\)\\)\n")
  endif()
  set(stdout_match "${line}")
else()
  message(FATAL_ERROR "unknown case '${CASE}'")
endif()

if(empty_last_arg)
  execute_process(
    COMMAND ${EMULATOR} "${DEMO}" ${args} ""
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  list(APPEND args "''")
else()
  execute_process(
    COMMAND ${EMULATOR} "${DEMO}" ${args}
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
endif()
string(REPLACE "\r" "" out "${out}")
string(REPLACE "\r" "" err "${err}")
string(REPLACE ";" " " shown_args "${args}")
set(report "qorl-demo ${shown_args}\n--- exit status: ${status}\n--- stdout:\n${out}--- stderr:\n${err}")

if(expect STREQUAL "ok")
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "expected success and an empty stderr\n${report}")
  endif()
else()
  set(want 1)
  if(expect STREQUAL "usage")
    set(want 2)
  endif()
  if(NOT status EQUAL want)
    message(FATAL_ERROR "expected exit status ${want}\n${report}")
  endif()
  if(NOT err MATCHES "^qorl-demo: [^\n]+\n$")
    message(FATAL_ERROR "expected exactly one line on stderr\n${report}")
  endif()
endif()
# A refusal prints nothing but its line, unless the case expects a report.
if(NOT expect STREQUAL "ok" AND NOT stdout_match AND NOT out STREQUAL "")
  message(FATAL_ERROR "expected nothing on stdout\n${report}")
endif()
string(JOIN "" stdout_match ${stdout_match})
string(JOIN "" stderr_match ${stderr_match})
if(NOT out MATCHES "${stdout_match}")
  message(FATAL_ERROR "stdout does not match '${stdout_match}'\n${report}")
endif()
if(NOT err MATCHES "${stderr_match}")
  message(FATAL_ERROR "stderr does not match '${stderr_match}'\n${report}")
endif()

# Checks that the pixel bytes at the end of `file` are `want`, given as
# letters or, if it is all hex digits, as hex.
function(expect_pixels file name want)
  if(NOT want MATCHES "^[0-9a-f]+$")
    string(HEX "${want}" want)
  endif()
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${name} was not written\n${report}")
  endif()
  file(READ "${file}" got HEX)
  string(LENGTH "${want}" want_length)
  string(LENGTH "${got}" got_length)
  math(EXPR offset "${got_length} - ${want_length}")
  string(SUBSTRING "${got}" ${offset} -1 tail)
  if(NOT tail STREQUAL want)
    message(FATAL_ERROR "${name}: pixel bytes ${tail}, expected ${want}\n${report}")
  endif()
endfunction()

# Written planes: NAME=CONTENT compares the pixel bytes after the header with
# CONTENT.
foreach(entry IN LISTS expect_files)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
  expect_pixels("${WORK}/planes/${CMAKE_MATCH_1}" "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
endforeach()
foreach(name IN LISTS expect_sizes)
  file(SIZE "${WORK}/planes/${name}" size)
  # "P6\n640 480\n255\n" and 640 x 480 x 3 bytes.
  if(NOT size EQUAL 921615)
    message(FATAL_ERROR "${name}: ${size} bytes, expected 921615\n${report}")
  endif()
endforeach()

# One folder per image inside planes/, each with the image's 5 files, its
# image.pgm holding that image's pixels; beside planes/ only what was there.
if(expect_folders_of)
  file(GLOB folders LIST_DIRECTORIES true RELATIVE "${WORK}/top/planes" "${WORK}/top/planes/*")
  list(LENGTH folders found)
  list(LENGTH expect_folders_of images)
  if(NOT found EQUAL images)
    message(FATAL_ERROR "${found} folders in planes/ for ${images} images: ${folders}\n${report}")
  endif()
  set(seen_pixels "")
  foreach(folder IN LISTS folders)
    file(GLOB files "${WORK}/top/planes/${folder}/*")
    list(LENGTH files count)
    if(NOT count EQUAL 5 OR NOT EXISTS "${WORK}/top/planes/${folder}/image.pgm")
      message(FATAL_ERROR "planes/${folder} holds ${files}\n${report}")
    endif()
    file(READ "${WORK}/top/planes/${folder}/image.pgm" content)
    string(REGEX REPLACE "^P5\n[0-9]+ 1\n255\n" "" content "${content}")
    list(APPEND seen_pixels "${content}")
  endforeach()
  list(SORT seen_pixels)
  list(SORT expect_folders_of)
  if(NOT seen_pixels STREQUAL expect_folders_of)
    message(FATAL_ERROR "images in planes/: ${seen_pixels}, expected ${expect_folders_of}\n${report}")
  endif()
  file(GLOB beside LIST_DIRECTORIES true RELATIVE "${WORK}/top" "${WORK}/top/*")
  file(READ "${WORK}/top/image.pgm" sentinel)
  if(NOT beside STREQUAL "image.pgm;planes" OR NOT sentinel STREQUAL "not to be touched")
    message(FATAL_ERROR "beside planes/: ${beside}, image.pgm '${sentinel}'\n${report}")
  endif()
  file(GLOB inputs LIST_DIRECTORIES true RELATIVE "${WORK}" "${WORK}/*")
  if(NOT inputs STREQUAL "in;other;top")
    message(FATAL_ERROR "the run created ${inputs} in its working folder\n${report}")
  endif()
endif()

# JSON output: each "KEY... =VALUE" names a member by its path (object keys
# and array indices) and its value; "KEY... LENGTH=N" the length of an array.
foreach(entry IN LISTS json_expect)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
  separate_arguments(path UNIX_COMMAND "${CMAKE_MATCH_1}")
  set(want "${CMAKE_MATCH_2}")
  list(GET path -1 last)
  if(last STREQUAL "LENGTH")
    list(POP_BACK path)
    string(JSON got ERROR_VARIABLE json_error LENGTH "${out}" ${path})
  else()
    string(JSON got ERROR_VARIABLE json_error GET "${out}" ${path})
  endif()
  if(json_error OR NOT got STREQUAL want)
    message(FATAL_ERROR "JSON ${CMAKE_MATCH_1}: '${got}' ${json_error}, expected '${want}'\n${report}")
  endif()
endforeach()

# A viewable plane NAME=CONTENT: PNM bytes compared like expect_files, or a
# PNG read back by the demo itself, whose --out then holds its samples.
foreach(entry IN LISTS expect_view)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
  set(name "${CMAKE_MATCH_1}")
  set(want "${CMAKE_MATCH_2}")
  if(EXISTS "${WORK}/planes/${name}.png")
    execute_process(
      COMMAND ${EMULATOR} "${DEMO}" --out "${WORK}/view" "${WORK}/planes/${name}.png"
      RESULT_VARIABLE view_status OUTPUT_QUIET ERROR_VARIABLE view_err)
    if(NOT view_status EQUAL 0)
      message(FATAL_ERROR "${name}.png does not read back: ${view_err}\n${report}")
    endif()
    file(GLOB seen "${WORK}/view/image.*")
  else()
    file(GLOB seen "${WORK}/planes/${name}.p?m")
  endif()
  expect_pixels("${seen}" "${name}" "${want}")
endforeach()

# What folders hold after the run, and files that must hold given text.
foreach(entry IN LISTS expect_trees)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
  set(root "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" want "${CMAKE_MATCH_2}")
  file(GLOB_RECURSE found LIST_DIRECTORIES true RELATIVE "${WORK}/${root}" "${WORK}/${root}/*")
  list(SORT found)
  list(SORT want)
  if(NOT found STREQUAL want)
    message(FATAL_ERROR "${root} holds '${found}', expected '${want}'\n${report}")
  endif()
endforeach()
foreach(entry IN LISTS expect_contents)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
  set(name "${CMAKE_MATCH_1}")
  set(text "${CMAKE_MATCH_2}")
  # hex:DIGITS for bytes that CMake strings cannot hold.
  if(text MATCHES "^hex:(.*)$")
    set(want "${CMAKE_MATCH_1}")
  else()
    string(HEX "${text}" want)
  endif()
  file(READ "${WORK}/${name}" got HEX)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${name} holds ${got}, expected ${want}\n${report}")
  endif()
endforeach()
