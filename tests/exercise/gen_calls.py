#!/usr/bin/env python3
"""Writes the exerciser's breadth operations: one operation per flat function
of the three interfaces' headers that the worlds do not call themselves
(exercise_media.cc, exercise_engine.cc and exercise_conf.cc do the ones that
open, close and register), with arguments chosen by their types and names
from the step's seeded generator (exercise_args.h), and the answer checked
against what the header documents (an unknown session, handle or conference
answers its line's code).

    tests/exercise/gen_calls.py   # rewrites tests/exercise/exercise_*_calls.cc

The output is kept in the tree (it is compiled like any source); run this
again when a header's functions change (check_functions.py fails the test
run until then).
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HERE = os.path.join(ROOT, "tests", "exercise")

HEADERS = {
    "media": ["media/api/rtc_media_api.h", "media/api/rtc_media_qel.h"],
    "engine": ["video_engine/engine/oxe_video_engine.h", "video_engine/engine/oxe_video_channel_api.h"],
    "conf": ["dataconf/apiproxy/wuj_conf_api.h"],
}

# Called by the worlds with the records and callbacks an application uses;
# not called again here.
WORLD = set("""
MEDIA_SetCallback MEDIA_SetMediaLog MEDIA_Init MEDIA_Uninit MEDIA_CreateSession MEDIA_CreateSessionByType
MEDIA_DeleteSession MEDIA_RecvPacket MEDIA_OpenStream MEDIA_CloseStream MEDIA_UpdateStream MEDIA_OpenCapture
MEDIA_CloseCapture MEDIA_UpdateCapture MEDIA_IsStreamClosed MEDIA_IsCaptureClosed MEDIA_SetVideoCaps
MEDIA_SetAudioCaps MEDIA_QarnMsgDotDataCallback MEDIA_SendKeyFrame MEDIA_GetSessionStat MEDIA_SetTmmbr
MEDIA_AdjustTmmbr
OXE_V_Engine_Init OXE_V_Engine_Exit OXE_V_Engine_Exit_Light OXE_V_Engine_Init_QEL OXE_V_Engine_Exit_QEL
OXE_V_Encoder_Create OXE_V_Encoder_CreateEx OXE_V_Encoder_Delete OXE_V_Encoder_Start OXE_V_Encoder_Stop
OXE_V_Decoder_Create OXE_V_Decoder_Create_Ex OXE_V_Decoder_Delete OXE_V_Decoder_Start OXE_V_Decoder_Stop
OXE_V_Capture_Create OXE_V_Capture_Delete OXE_V_Capture_Start OXE_V_Capture_Stop
OXE_V_Render_Create OXE_V_Render_CreateEx OXE_V_Render_Delete OXE_V_Render_Start OXE_V_Render_Stop
OXE_V_Render_AddStream OXE_V_Render_AddStream_Ex OXE_V_Render_RemoveStream
OXE_V_Capture_Connect OXE_V_Capture_Disconnect
OXE_V_Encoder_Create_QEL OXE_V_Encoder_CreateEx_QEL OXE_V_Encoder_Delete_QEL OXE_V_Encoder_Start_QEL
OXE_V_Encoder_Stop_QEL OXE_V_Decoder_Create_QEL OXE_V_Decoder_Delete_QEL OXE_V_Decoder_Start_QEL
OXE_V_Decoder_Stop_QEL OXE_V_Capture_Create_QEL OXE_V_Capture_Delete_QEL OXE_V_Capture_Start_QEL
OXE_V_Capture_Stop_QEL OXE_V_Render_Create_QEL OXE_V_Render_CreateEx_QEL OXE_V_Render_Delete_QEL
OXE_V_Render_Start_QEL OXE_V_Render_Stop_QEL OXE_V_Render_AddStream_QEL OXE_V_Render_RemoveStream_QEL
OXE_V_Capture_Connect_QEL OXE_V_Capture_Disconnect_QEL
OXE_V_Engine_SetMsgCallback OXE_V_Engine_SetMsgCallback_QEL OXE_V_DFX_SetHookCallback OXE_V_DFX_SetHookCallback_QEL
OXE_V_Encoder_SetDataCallBack OXE_V_Decoder_SetBufPtrCallback OXE_V_Decoder_SetBufPtrCallback_QEL
OXE_V_Engine_SetStorageCallback
OXE_V_Encoder_SetKeyFrame OXE_V_Encoder_SetKeyFrame_QEL OXE_V_Encoder_DropFrame OXE_V_Encoder_SetLtrfInfo
OXE_V_Encoder_SetBitrate OXE_V_Encoder_SetBitrate_Ext
wuj_conf_init wuj_conf_uninit wuj_conf_new wuj_conf_release wuj_conf_heartbeat wuj_conf_set_data_callback
wuj_conf_data_reg_send_package_callback wuj_conf_data_reg_recv_package_decrypt_callback
wuj_conf_reg_record_callback wuj_conf_get_negotiate_data wuj_conf_set_negotiate_data
""".split())

# Special: written by hand in exercise_special_calls.cc (records, buffers and
# handles an application must get right, or pairs of calls).
SPECIAL = set("""
MEDIA_ReleaseMem MEDIA_GetAudioCaps MEDIA_RegisterExtCodecEngine MEDIA_RegRecvDataPacket MEDIA_RegSendKeepAlive
MEDIA_RegAuxSendPacketFunc MEDIA_AUX_SetRecordCallback MEDIA_MediaTransModeSwitch MEDIA_SetGlobalCfg
MEDIA_AudioResampleCreate MEDIA_AudioResampleClear MEDIA_AudioResampleApply MEDIA_AudioResampleClose
Audio_ResampleCreate Audio_ResampleClear Audio_ResampleApply Audio_ResampleClose Audio_AudioMix Audio_MultiToMono
MEDIA_AudioMix MEDIA_AudioToMono MEDIA_DataConf_CreateSession MEDIA_DataConf_DeleteSession MEDIA_DataConf_Init
MEDIA_DataConf_UnInit MEDIA_AuxConf_Init MEDIA_AuxConf_UnInit MEDIA_SetDataFolder MEDIA_SetOxeMediaConfig
MEDIA_DataConf_SetMsgCallback MEDIA_SetMediaDotCfg MEDIA_GetMediaDotCfg MEDIA_GetVideoState
OXE_V_Engine_RegisterCodecEngine OXE_V_Engine_SetAndroidObjects OXE_V_Engine_SetAndroidObjects_QEL
OXE_V_Encoder_InputData OXE_V_Decoder_InputData OXE_V_Decoder_InputData_Ex OXE_V_Capture_InputData
OXE_V_Capture_InputData_QEL OXE_V_Render_DisplayImage OXE_V_Render_DisplayImage_Ex OXE_V_Render_DisplayImage_QEL
OXE_V_Render_GetSnapshot OXE_V_Render_GetSnapshot_QEL OXE_V_Render_SetStartImage OXE_V_Engine_SetParams
OXE_V_Engine_ExternalConfig OXE_V_Engine_AlgoInit
wuj_conf_ds_lock_surfacebmp wuj_conf_ds_unlock_surfacebmp wuj_conf_data_recv_package wuj_conf_set_log_path
wuj_conf_as_argb_rotate wuj_conf_as_nv12_to_argb wuj_conf_as_nv12_to_i420_rotate wuj_conf_data_add_t120_header
wuj_conf_as_view_updata_data wuj_conf_as_view_updata_data_ex wuj_conf_as_get_displayinfo
""".split())

# Media functions that answer another layer's result unchanged (the video
# side's, the engine's, the aux manager's, the application's own send
# function's): any value.
MEDIA_PASSTHROUGH_PREFIX = ("MEDIA_AUX_", "MEDIA_Aux_", "OXE_V_")
MEDIA_PASSTHROUGH = set("""
Media_EnableVideoMuteForceImage Media_EnableVideoH264HW MEDIA_ReInitVideo MEDIA_UpdateCpuLevel
MEDIA_UnRegisterExtCodecEngine MEDIA_GetAbilityMask MEDIA_GetVideoCaps MEDIA_AudioFilePlay MEDIA_AudioMicCheck
MEDIA_AudioDeviceTest MEDIA_SetRouteMode MEDIA_GetSpeakerDeviceType MEDIA_GetMicDeviceType
MEDIA_StunSetIceInfo MEDIA_StunClearIceInfo MEDIA_TrackTmmbr MEDIA_AUX_FeedAudioMixData
MEDIA_SendDataPacket MEDIA_SendPacket
""".split())

# A session-less media function's arguments that must not point at memory
# the layer would write past or keep.
NULL_ONLY_NAMES = re.compile(r"(View|view|Wnd|wnd|Window|window|Surface|surface|Env|Anno$|pAnno|Objects|objects|"
                             r"extCodecEngine|pExtCodecEngine|pfn|Callback|callback|fxn|pUser|pWindows|pstTrack)")


def strip_comments_keep(src):
    return src


def declarations(path):
    """(return type, name, [(type, name)], trailing comment, comment block above)."""
    text = open(os.path.join(ROOT, path)).read()
    # A declaration whose return type stands alone on the line before.
    text = re.sub(r"(RTC_EXPORT\s+[A-Za-z_][A-Za-z0-9_]*\s*\**)\s*\n\s*(?=(?:MEDIA_|Media_|Meida_|Audio_|OXE_V_|wuj_conf_))",
                  r"\1 ", text)
    lines = text.split("\n")
    out = []
    i = 0
    block = []
    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        if stripped.startswith("//"):
            block.append(stripped[2:].strip())
            i += 1
            continue
        m = re.match(r"\s*(?:RTC_EXPORT\s+)?((?:const\s+)?[A-Za-z_][A-Za-z0-9_]*\s*\**)\s*((?:MEDIA_|Media_|Meida_|Audio_|OXE_V_|wuj_conf_)[A-Za-z0-9_]*)\s*\(", line)
        if m:
            decl = line
            j = i
            while ";" not in lines[j].split("//")[0] and j + 1 < len(lines):
                j += 1
                decl += " " + lines[j]
            comment = ""
            last = lines[j]
            if "//" in last:
                comment = last.split("//", 1)[1].strip()
            code = re.sub(r"//[^\n]*", "", decl)
            # Remove comments that sat inside the wrapped lines.
            mm = re.match(r"\s*(?:RTC_EXPORT\s+)?((?:const\s+)?[A-Za-z_][A-Za-z0-9_]*\s*\**)\s*([A-Za-z0-9_]+)\s*\((.*)\)\s*;", " ".join(code.split()))
            if mm:
                ret = mm.group(1).replace(" ", "")
                name = mm.group(2)
                params = []
                args = mm.group(3).strip()
                if args and args != "void":
                    for k, p in enumerate(args.split(",")):
                        p = p.strip()
                        pm = re.match(r"(.*?)([A-Za-z_][A-Za-z0-9_]*)$", p)
                        ptype, pname = pm.group(1).strip(), pm.group(2)
                        if ptype == "":
                            ptype, pname = pname, "p%d" % k
                        params.append((" ".join(ptype.split()), pname))
                out.append((ret, name, params, comment, " ".join(block)))
            block = []
            i = j + 1
            continue
        if stripped:
            block = []
        i += 1
    seen = set()
    uniq = []
    for d in out:
        if d[1] in seen:
            continue
        seen.add(d[1])
        uniq.append(d)
    return uniq


def family_of(fn, pname):
    n = pname
    if "Enc" in n:
        return "kEncoder"
    if "Dec" in n:
        return "kDecoder"
    if "Cap" in n:
        return "kCapture"
    if "Ren" in n:
        return "kRender"
    for key, fam in (("Encoder", "kEncoder"), ("Decoder", "kDecoder"), ("Capture", "kCapture"), ("Render", "kRender")):
        if "_" + key + "_" in fn:
            return fam
    return "kCapture"


SCALARS = {
    "uint32_t": "a.U32()", "int32_t": "a.I32()", "uint64_t": "a.U64()", "int64_t": "static_cast<int64_t>(a.U64())",
    "uint16_t": "static_cast<uint16_t>(a.U32())", "int16_t": "static_cast<int16_t>(a.U32())",
    "uint8_t": "static_cast<uint8_t>(a.U32())", "int8_t": "static_cast<int8_t>(a.U32())",
    "tBOOL": "static_cast<tBOOL>(a.Small())", "float": "a.F32()", "bool": "a.Small() != 0", "uintptr_t": "a.U64()",
    "OXE_V_CAMERA_TYPE": "static_cast<int32_t>(a.Small())", "OXE_V_RENDER_MODE": "static_cast<int32_t>(a.Small())",
    "long": "static_cast<long>(a.U32())",
}
BYVALUE = {"WujConfPoint", "WujConfSize", "WujAnnotPen", "WujAnnotBrush"}


# Texts a header gives a fixed size: the caller's room holds that many bytes.
FIXED_TEXTS = {("wuj_conf_as_set_sharing_camera", "camera"): 1280, ("wuj_conf_as_get_sharing_camera", "camera"): 1280}


def arg_code(area, fn, ptype, pname, idx):
    """(declaration lines, argument expression, text expression, is_pointer, kind)."""
    v = "v%d" % idx
    t = ptype.replace("const ", "").strip()
    if (fn, pname) in FIXED_TEXTS:
        size = FIXED_TEXTS[(fn, pname)]
        return (["char* %s = static_cast<char*>(a.Room(%d));" % (v, size)], v, "\"%d bytes\"" % size, True, "")
    if area == "media" and pname in ("uiSessionId",) and t == "uint32_t":
        return (["SessionPick s = a.Session();"], "s.id", "s.text", False, "session")
    if area == "conf" and pname == "handle" and t == "uint64_t":
        return (["ConfArg k = PickConference(a.c);"], "k.handle", "k.text", False, "conf")
    if t in ("OXE_V_HANDLE",):
        fam = family_of(fn, pname)
        return (["HandleArg %s = a.Handle(%s);" % (v, fam)], "%s.handle" % v, "%s.text" % v, False, "handle")
    if t in SCALARS:
        if pname in ("enMediaType", "iMediaType", "uiMediaType"):
            return (["const %s %s = static_cast<%s>(a.Below(5));" % (t, v, t)], v, "std::to_string(%s)" % v, False, "")
        if pname in ("ciid", "compt"):
            return (["const %s %s = static_cast<%s>(a.Ciid());" % (t, v, t)], v, "\"ciid \" + std::to_string(%s)" % v, False, "ciid")
        if pname in ("uiCount", "count"):
            # A count of the list's records: a few, which the list's
            # storage holds (a count beyond it would be the application's
            # own over-read, not the layer's).
            return (["const %s %s = static_cast<%s>(a.Count());" % (t, v, t)], v, "std::to_string(%s)" % v, False, "len")
        if pname in ("length", "uiLen", "uiBufLen", "data_len", "uiDataLen", "picture_length",
                     "configsLength", "buffer_len", "capacity"):
            return (["const %s %s = static_cast<%s>(a.Length());" % (t, v, t)], v, "std::to_string(%s)" % v, False, "len")
        expr = SCALARS[t]
        return (["const %s %s = %s;" % (t, v, expr)], v,
                "std::to_string(%s)" % ("static_cast<int64_t>(%s)" % v if t not in ("float",) else v), False, "")
    if t in BYVALUE:
        return (["%s %s;" % (t, v), "std::memset(&%s, 0, sizeof(%s));" % (v, v),
                 "a.Fill(&%s, sizeof(%s));" % (v, v)], v, "\"{...}\"", False, "")
    if t.endswith("*"):
        base = t[:-1].strip()
        if base.endswith("*"):  # a pointer to pointer: an out-value
            return (["void* %s_out = nullptr;" % v], "reinterpret_cast<%s>(&%s_out)" % (ptype, v), "\"&out\"", True, "")
        if NULL_ONLY_NAMES.search(pname) or base.endswith("CALLBACK") or "FUNC" in base:
            return ([], "nullptr", "\"null\"", False, "")
        if base in ("char",):
            cast = "const_cast<char*>" if "const" not in ptype else ""
            if "const" in ptype:
                return (["const char* %s = a.Text();" % v], v, "a.TextName(%s)" % v, True, "")
            return (["char* %s = a.CharBuf();" % v], v, "Ptr(%s)" % v, True, "")
        if base in ("void",):
            return (["void* %s = a.Buf();" % v], "static_cast<%s>(%s)" % (ptype, v), "Ptr(%s)" % v, True, "")
        # A typed record or value: storage of the record's size at least.
        return (["%s* %s = static_cast<%s*>(a.Buf());" % (base.replace("const ", ""), v, base.replace("const ", "")) ],
                v, "Ptr(%s)" % v, True, "")
    if t.endswith("CALLBACK") or "FUNC" in t or t.startswith("Wuj") and "Callback" in t:
        return ([], "nullptr", "\"null\"", False, "")
    if t in ("MEDIA_SEND_PACKET_FUNC", "MEDIA_DOT_DATA_CALLBACK", "OXE_V_MSG_CALLBACK"):
        return ([], "nullptr", "\"null\"", False, "")
    raise SystemExit("gen_calls: no argument rule for %s %s of %s" % (ptype, pname, fn))


def unknown_code_media(comment):
    m = re.search(r"unknown:\s*(-?[0-9]+)", comment)
    return int(m.group(1)) if m else None


def conf_unknown_code(name, block):
    if name.startswith("wuj_conf_as_") and name in ("wuj_conf_as_set_audio_mix_info",):
        return None
    if re.search(r"Unknown handle: 440000002", block) or re.search(r"440000002 for an unknown handle", block):
        return 440000002
    return None


# Answers a header documents for one function beside its interface's codes.
EXTRA_CODES = {
    "OXE_V_Engine_GetAlgoInfo": [1],
    "OXE_V_Render_GetOptimalMode": [20, 21],
    "wuj_conf_create_watermark_object": [1],
}

# Answers an unknown conference may get first, by an argument the header
# says is checked before anything else.
EXTRA_UNKNOWN = {
    "wuj_conf_as_begin_annotation_new": 440000002,
    "wuj_conf_as_resolution_changed": 440000003,
    "wuj_conf_as_view_create": 440000003,
    "wuj_conf_as_setparam": 440000003,
    "wuj_conf_update_param": 440000004,
    "wuj_conf_as_get_displayinfo": 440000006,
    "wuj_conf_annotation_hittest": 440000006,
    "wuj_conf_annotation_setselect": 440000006,
}

# Arguments a header says are refused before the handle is looked at, as
# a condition on the generated call's values (v1 the first argument after
# the handle): only when it holds is an unknown handle's code expected.
ARGS_CHECKED_FIRST = {
    "wuj_conf_annotation_init_resource": "v3 != 0",
    "wuj_conf_annotation_reg_customer_type": "v4 != 0",
}

# Engine entries that check no handle (the desktop-only settings answer
# 0xF00004 whatever they are given).
ENGINE_NO_HANDLE_CHECK = set("""
OXE_V_Render_SetRegion OXE_V_Render_GetRegion OXE_V_Render_SetRegion_QEL OXE_V_Render_GetRegion_QEL
""".split())

NO_FRAME_CONF = set("""
wuj_conf_as_set_audio_mix_info wuj_conf_prepare_data_share_info wuj_conf_release_prepared_data_share_info
wuj_conf_update_display_info wuj_conf_set_skip_privacy_window wuj_conf_create_watermark_object
wuj_conf_add_watermark wuj_conf_delete_watermark wuj_conf_setiplist wuj_conf_set_frame_rate
""".split())


def generate(area):
    decls = []
    for h in HEADERS[area]:
        decls += declarations(h)
    funcs = [d for d in decls if d[1] not in WORLD and d[1] not in SPECIAL]
    out = []
    out.append("// Made by tests/exercise/gen_calls.py from the headers: do not edit; change the")
    out.append("// generator (or the hand-written operations) and run it again.")
    out.append("// One breadth operation per flat function of the %s interface the worlds do" % area)
    out.append("// not call themselves: arguments chosen by type and name, the answer checked.")
    out.append('#include "tests/exercise/exercise_args.h"')
    out.append("")
    out.append("#include <cstring>")
    out.append("#include <string>")
    out.append("")
    out.append("namespace exercise {")
    out.append("namespace {")
    out.append("")
    names = []
    for ret, name, params, comment, block in funcs:
        fname = "Call_" + name
        names.append((name, fname))
        lines = ["void %s(OpContext& c) {" % fname, "  Args a(c);"]
        call_args = []
        texts = []
        pointers = []
        kinds = {}
        for idx, (ptype, pname) in enumerate(params):
            decl, expr, text, is_ptr, kind = arg_code(area, name, ptype, pname, idx)
            lines += ["  " + d for d in decl]
            call_args.append(expr)
            texts.append(text)
            if is_ptr:
                pointers.append(expr)
            if kind:
                kinds.setdefault(kind, []).append(expr)
        text = " + std::string(\", \") + ".join(texts) if texts else "std::string()"
        call = "%s(%s)" % (name, ", ".join(call_args))
        ptrs_ok = " && ".join("(%s) != nullptr" % p for p in pointers) if pointers else "true"
        if name in ARGS_CHECKED_FIRST:
            ptrs_ok = "%s && %s" % (ptrs_ok, ARGS_CHECKED_FIRST[name])
        if ret == "void":
            lines.append("  InvokeVoid(\"%s\", %s, [&] { %s; });" % (name, text, call))
        elif ret.endswith("*"):
            lines.append("  (void)Invoke(\"%s\", %s, [&] { return reinterpret_cast<uintptr_t>(%s); });" % (name, text, call))
        else:
            checks = []
            uses_pointers = False
            if area == "media":
                code = unknown_code_media(comment)
                passthrough = name.startswith(MEDIA_PASSTHROUGH_PREFIX) or name in MEDIA_PASSTHROUGH
                if "session" in kinds and code is not None:
                    word = "static_cast<int64_t>(static_cast<%s>(%d))" % ("uint32_t" if ret == "uint32_t" else "int32_t", code)
                    checks.append("  if (s.unknown && pointersGiven) {")
                    checks.append("    ExpectSessionUnknown(\"%s\", answer, %s);" % (name, word))
                    checks.append("    return;")
                    checks.append("  }")
                    uses_pointers = True
                if not passthrough:
                    checks.append("  ExpectMediaCode(\"%s\", answer);" % name)
            elif area == "engine":
                if "handle" in kinds and name not in ENGINE_NO_HANDLE_CHECK:
                    fam = kinds["handle"][0].split(".")[0]
                    checks.append("  if (%s.bad && pointersGiven) {" % fam)
                    checks.append("    ExpectEngineBadHandle(\"%s\", answer, %s);" % (name, fam))
                    checks.append("    return;")
                    checks.append("  }")
                    uses_pointers = True
                extra = EXTRA_CODES.get(name)
                if extra:
                    checks.append("  ExpectEngineCodeOr(\"%s\", answer, {%s});" % (name, ", ".join(str(x) for x in extra)))
                else:
                    checks.append("  ExpectEngineCode(\"%s\", answer);" % name)
            else:
                if "conf" in kinds and name not in NO_FRAME_CONF and not name.startswith("wuj_conf_as_argb") and \
                        not name.startswith("wuj_conf_as_nv12"):
                    code = conf_unknown_code(name, block) or 440000004
                    ciid = "ciid" in kinds
                    checks.append("  if (k.unknown && pointersGiven) {")
                    if name in EXTRA_UNKNOWN:
                        checks.append("    if (answer == %d) return;" % EXTRA_UNKNOWN[name])
                    checks.append("    ExpectConfUnknown(\"%s\", answer, %du, %s);" % (name, code, "true" if ciid else "false"))
                    checks.append("    return;")
                    checks.append("  }")
                    uses_pointers = True
                extra = EXTRA_CODES.get(name)
                if extra:
                    checks.append("  if (answer != %s) ExpectConfAnswer(\"%s\", answer);" % (" && answer != ".join(str(x) for x in extra), name))
                else:
                    checks.append("  ExpectConfAnswer(\"%s\", answer);" % name)
            if checks:
                lines.append("  const int64_t answer = static_cast<int64_t>(Invoke(\"%s\", %s, [&] { return %s; }));" % (name, text, call))
                if uses_pointers:
                    lines.append("  const bool pointersGiven = %s;" % ptrs_ok)
                lines += checks
            else:
                lines.append("  (void)Invoke(\"%s\", %s, [&] { return %s; });" % (name, text, call))
        lines.append("}")
        out += lines
        out.append("")
    out.append("}  // namespace")
    out.append("")
    register = {"media": "RegisterMediaCallOps", "engine": "RegisterEngineCallOps", "conf": "RegisterConfCallOps"}[area]
    out.append("void %s() {" % register)
    out.append("  RegisterOps({")
    for name, fname in names:
        out.append("      {\"call %s\", %d, 1, true, %s}," % (name, {"media": 0, "engine": 1, "conf": 2}[area], fname))
    out.append("  });")
    out.append("}")
    out.append("")
    out.append("}  // namespace exercise")
    path = os.path.join(HERE, "exercise_%s_calls.cc" % area)
    open(path, "w").write("\n".join(out) + "\n")
    return len(names)


if __name__ == "__main__":
    for area in ("media", "engine", "conf"):
        n = generate(area)
        print("%s: %d breadth operations" % (area, n))
