; The start-up module of the sample game. Commands are called by number:
; 385 ChangeStage (stage, arrival key), 30 SetStoryFlag (n, on),
; 13 PlayMusic (name, fade steps), 62 ShowCursor (on), 45 AddHP (member, n),
; 47 ClearStatus (member, bits), 50 RemoveItem (item).
.tag "system"
.vars 2
; Runs once the script system is up.
.func StoryInit 0
 push 1
 native 62, 1, none
 ret 0
; A new game: the village, at its arrival point 1.
.func Story500 0
 push 0
 stm 0
 push 990
 push 1
 native 385, 2, none
 ret 0
; After a saved game has been loaded: the pointer is shown again. It
; changes nothing a save holds, so saving again after a load gives the same
; bytes.
.func Loading 0
 push 1
 native 62, 1, none
 ret 0
; Announcements the game sends to the system module.
.func systemAnnounce 0
 ret 0
; The item screen uses an item on a member: (member, item id). The item's
; own work, and taking it out of the inventory.
; The herb: 50 HP.
.func UseThing001 2
 ldl -3
 push 50
 native 45, 2, int
 pop
 ldl -2
 native 50, 1, none
 ret 2
; The antidote: the poison (status bit 6) is gone.
.func UseThing002 2
 ldl -3
 push 64
 native 47, 2, int
 pop
 ldl -2
 native 50, 1, none
 ret 2
