; The action module an update replaces in SV.PAK (SCRIPT\ACTION.SO); the
; sample game loads no such module, so it holds no work.
.tag "action"
.vars 1
.func actionAnnounce 0
 ret 0
