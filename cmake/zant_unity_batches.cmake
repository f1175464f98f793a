# Unity batches: a target's C++ sources compiled a few at a time, each batch
# one translation unit that includes its sources in their order. The headers
# a batch reaches are parsed once for the batch instead of once per source,
# and a clean build runs a fraction of the compiles.
# What always holds:
# - sources of one target never define the same name twice at file scope
#   (anonymous namespaces, file statics, file-scope using-declarations): a
#   helper two sources need lives in a shared header, others are named for
#   what they do;
# - every source still includes what it uses: a batch size of 0 compiles
#   one source at a time, which must keep working.

# zant_order_unity_batches(target size): lists a batched target's C++
# sources so that its batches link in the order of its sources, as they do
# unbatched (tests register and run in that order). CMake (3.25) cuts the
# batches from the front of the list in order but links their objects last
# batch first: the sources are listed by batch from the last, and the short
# batch, if any, holds the first sources.
function(zant_order_unity_batches target size)
  get_target_property(sources ${target} SOURCES)
  set(batched)
  set(others)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.(cc|cpp)$" AND NOT source MATCHES "^\\$<")
      list(APPEND batched ${source})
    else()
      list(APPEND others ${source})
    endif()
  endforeach()
  list(LENGTH batched count)
  math(EXPR first "${count} % ${size}")
  if(first EQUAL 0)
    set(first ${size})
  endif()
  set(ordered)
  set(start 0)
  set(length ${first})
  while(start LESS count)
    list(SUBLIST batched ${start} ${length} batch)
    list(PREPEND ordered ${batch})
    math(EXPR start "${start} + ${length}")
    set(length ${size})
  endwhile()
  set_property(TARGET ${target} PROPERTY SOURCES ${ordered} ${others})
endfunction()

# zant_unity_batches(target size): compiles the target's C++ sources in
# batches of size (nothing when size is 0 or empty). Called once the target
# holds all its sources. A batch includes its sources, so GCC takes a source
# for a header and warns when a class derives from one in an anonymous
# namespace; the batch is one translation unit, as the source alone was.
function(zant_unity_batches target size)
  if(NOT size)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  zant_order_unity_batches(${target} ${size})
endfunction()

# The product's libraries and program in batches of ZANT_UNITY_BATCH: the
# sample game's first build is about a sixth of the compiles it was. A
# change to one source recompiles its batch.
set(ZANT_UNITY_BATCH 8 CACHE STRING "Product sources of a library compiled in one batch (0: one by one)")
