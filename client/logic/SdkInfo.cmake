# Writes stage/bin/SDK/SDKInfo.xml, the adapter list the client reads at start-up, with an entry for
# every adapter and player library this build produces (an adapter that is not built is not
# listed, so the client never offers a device kind it cannot load).
#   device adapters: target, folder under SDK/, fac, Info text, fac of the player that decodes it
#   player libraries: target, folder under SDK/, fac
# The maker's own adapter names its decoder explicitly: the talk audio ports look the player up by
# the decode mode alone. Dahua and Uniview streams are private frames, decoded by Norv_PlayApiSdk.
set(_mireo_net_adapters
  "NorvSDK|NorvSDK|0|Device.Norv|0"
  "HikAdapter|HikAdapter|1|Device.Hik|3"
  "DahuaAdapter|DahuaAdapter|3|Device.Dahua|0"
  "UniviewAdapter|UniviewAdapter|5|Device.Uniview|0")
set(_mireo_play_adapters
  "Norv_PlayApiSdk|NorvPlay|0"
  "HikPlayAdapter|HikPlayAdapter|3")

set(_net "")
set(_net_count 0)
foreach(_e ${_mireo_net_adapters})
  string(REPLACE "|" ";" _f "${_e}")
  list(GET _f 0 _target)
  list(GET _f 1 _dir)
  list(GET _f 2 _fac)
  list(GET _f 3 _info)
  list(GET _f 4 _decode)
  if(TARGET ${_target})
    string(APPEND _net "    <NetSDKName path=\"${_dir}/$<TARGET_FILE_NAME:${_target}>\" fac=\"${_fac}\" Dirpath=\"${_dir}\" Info=\"${_info}\" decode=\"${_decode}\"/>\n")
    math(EXPR _net_count "${_net_count} + 1")
  endif()
endforeach()
set(_play "")
set(_play_count 0)
foreach(_e ${_mireo_play_adapters})
  string(REPLACE "|" ";" _f "${_e}")
  list(GET _f 0 _target)
  list(GET _f 1 _dir)
  list(GET _f 2 _fac)
  if(TARGET ${_target})
    string(APPEND _play "    <PlaySDKName path=\"${_dir}/$<TARGET_FILE_NAME:${_target}>\" fac=\"${_fac}\" Dirpath=\"${_dir}\"/>\n")
    math(EXPR _play_count "${_play_count} + 1")
  endif()
endforeach()

file(GENERATE OUTPUT ${MIREO_STAGE_SDK}/SDKInfo.xml CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<NetSDK>
  <Total Number=\"${_net_count}\">
${_net}  </Total>
</NetSDK>
<PlaySDK>
  <Total Number=\"${_play_count}\">
${_play}  </Total>
</PlaySDK>
")
