; The battle's scripts, loaded at start-up beside the system module. The
; battle starts "Curtain001" and "Preview001" when a fight opens, "Unit%03d"
; (the unit's type) when a unit is made, "WeaponCtrl%04d" (the weapon's
; Sequence) for a party member's weapon and "Action" at every unit's turn;
; the turn lasts until "Action" returns.
;
; Battle commands by number (units, objects and overlays are references):
; 522 SetSceneFactor (f), 524 Message (text, updates), 527 ShowMagicEffect
; (effect), 532 DotMaterial (n), 547 CameraSetPosition (x, y, z), 550
; CameraMove (dx, dy, dz), 552 CameraOrbit (cx, cy, cz, angle), 553
; CameraLookAt (x, y, z), 619 EmitParticles (object, count, size, end size,
; speed, acceleration, fade start, life, material, kind), 626 ActionFinished
; (action), 647-649 ObjectX/Y/Z (object), 664 FadeOut (object, updates),
; 688 StartTurn (unit), 691 ActionCode (unit), 692 ChoiceId (unit), 696
; TargetCount (unit), 697 Target (unit, k), 700 SetTurnState (unit, state),
; 701 TurnState (unit), 703 Defeat (unit), 710 FaceObject (unit, object),
; 713 Flags (unit), 716 Status (unit), 718 RemoveStatus (unit, bits), 720
; SetAction (unit, n), 721 CurrentAction (unit), 723 Acting (unit), 724
; Walking (unit), 726 UpdateBounds (unit), 728 BoundsMaxY (unit), 733 Leave
; (unit), 736 SetHP (unit, hp), 737 SetMP (unit, mp), 739 HP (unit), 741 MP
; (unit), 744-747 Attack/Defense/MagicAttack/MagicDefense (unit), 753
; SetEffect (unit, slot, timer, amount), 763 SetBehaviourCount (unit, n),
; 764 SetBehaviour (unit, k, code, kind, weight, range, value), 765
; ChooseAction (unit), 771 NumberOverlay (style, number), 772 DeleteOverlay
; (overlay), 773 OverlayPosition (overlay, x, y, z), 774 MoveOverlay
; (overlay, dx, dy, dz), 786 MagicMP (magic), 787 MagicPower (magic), 802
; ItemHP (item), 806 ItemCure (item), 808 RemoveItem (item).
;
; Unit actions: 0 Stand, 2 Attack1, 10 Hurt, 11 Use. Action codes (the
; command menu's): 0 Attack, 1 Defend, 2 Magic, 3 Item, 4 Escape, 10
; Retreat. Unit flag 0x40000000: an enemy. Number styles: 0 white, 1 red,
; 2 green.
.tag "battle"
.vars 1

; ---------------------------------------------------------------- the start

; The curtain (the battle ends it after 121 updates): the camera comes down
; from high behind the party to its place while the scene fades in.
.func Curtain001 0
 reserve 1
 pushf 0.0
 native 522, 1, none
 pushf 0.0
 pushf 900.0
 pushf 1400.0
 native 547, 3, none
 push 100
 stl 1
curtain_step:
 pushf 0.0
 pushf -6.0
 pushf -10.0
 native 550, 3, none
 pushf 0.0
 pushf 100.0
 pushf 0.0
 native 553, 3, none
 ; the scene's brightness: (100 - updates left) / 100
 push 100
 ldl 1
 subi
 itof
 pushf 0.01
 mulf
 native 522, 1, none
 push 1
 sleep
 decl 1
 ldl 1
 push 0
 gti
 jnz curtain_step
curtain_wait:
 push 1
 sleep
 jmp curtain_wait
 ret 0

; The preview: "魔物出現了！" while the camera circles the field once and
; comes back to where the fight starts.
.func Preview001 0
 reserve 1
 pushs "\xc5\x5d\xaa\xab\xa5\x58\xb2\x7b\xa4\x46\xa1\x49"
 push 90
 native 524, 2, none
 push 100
 stl 1
preview_step:
 pushf 0.0
 pushf 100.0
 pushf 0.0
 pushf 0.02
 native 552, 4, none
 push 1
 sleep
 decl 1
 ldl 1
 push 0
 gti
 jnz preview_step
 pushf 0.0
 pushf 300.0
 pushf 400.0
 native 547, 3, none
 pushf 0.0
 pushf 100.0
 pushf 0.0
 native 553, 3, none
 ret 0

; A unit's own script, run once when it is made (unit): the party's bodies
; (bare-handed and with a sword) and the mud monster need nothing beyond
; their records.
.func Unit000 1
 ret 1
.func Unit001 1
 ret 1
.func Unit030 1
 ret 1

; The short sword's script (controller, mesh): the sword's key frames
; follow the swordsman's under the same action names, so it has nothing to
; move.
.func WeaponCtrl0001 2
 ret 2

; ---------------------------------------------------------------- turns

; Every unit's turn (unit).
.func Action 1
 ldl -2
 native 713, 1, int
 push 0x40000000
 and
 jnz action_monster
 ldl -2
 call PartyTurn
 ret 1
action_monster:
 ldl -2
 call MonsterTurn
 ret 1

; A party member's turn (unit): the command menu opens; the player may walk
; by clicking the ground, then chooses a command and, for those that need
; them, its targets; a right click while pointing goes back to the menu.
.func PartyTurn 1
 reserve 4           ; 1 the command, 2 a target, 3 the target count, 4 a number
 ldl -2
 native 688, 1, none
party_command:
 push 1
 sleep
 ldl -2
 native 691, 1, int
 push -1
 eqi
 jnz party_command
 ldl -2
 call WaitWalk
 ldl -2
 native 691, 1, int
 stl 1
 ldl 1
 case 1, party_defend
 case 4, party_escape
 case 10, party_escape
 pop
 ldl -2
 push 3
 native 700, 2, none
party_target:
 push 1
 sleep
 ldl -2
 native 701, 1, int
 push 3
 nei
 jnz party_command
 ldl -2
 native 696, 1, int
 push 0
 gti
 jz party_target
 ; the targets are chosen: no more cell markings
 ldl -2
 push 4
 native 700, 2, none
 ldl -2
 native 696, 1, int
 stl 3
 ldl 1
 case 0, party_attack
 case 2, party_magic
 case 3, party_item
 pop
 ret 1

; Attack: the swing, and at its blow Attack - Defense / 2 (at least 1).
party_attack:
 ldl -2
 push 0
 native 697, 2, int
 stl 2
 ldl -2
 ldl 2
 native 710, 2, none
 ldl -2
 push 2
 native 720, 2, none
 push 15
 sleep
 ldl 2
 ldl -2
 native 744, 1, int
 ldl 2
 native 745, 1, int
 push 2
 divi
 subi
 call AtLeastOne
 call Hit
 ldl -2
 call WaitAction
 ldl -2
 push 0
 native 720, 2, none
 ret 1

; Magic: its MP is paid, the caster holds out its hand, and each target
; burns for Power + MagicAttack - MagicDefense / 2 (at least 1).
party_magic:
 ldl -2
 native 692, 1, int
 stl 4
 ldl -2
 ldl -2
 native 741, 1, int
 ldl 4
 native 786, 1, int
 subi
 native 737, 2, none
 ldl -2
 ldl -2
 push 0
 native 697, 2, int
 native 710, 2, none
 ldl -2
 push 11
 native 720, 2, none
 push 12
 sleep
magic_target:
 decl 3
 ldl -2
 ldl 3
 native 697, 2, int
 stl 2
 push 1
 native 527, 1, int
 jz magic_hit
 ; flames rising from the target's feet
 ldl 2
 push 24
 pushf 26.0
 pushf 6.0
 pushf 3.0
 pushf 0.25
 push 14
 push 28
 push 0
 native 532, 1, int
 push 2
 native 619, 10, none
magic_hit:
 ldl 2
 ldl 4
 native 787, 1, int
 ldl -2
 native 746, 1, int
 addi
 ldl 2
 native 747, 1, int
 push 2
 divi
 subi
 call AtLeastOne
 call Hit
 ldl 3
 push 0
 gti
 jnz magic_target
 ldl -2
 call WaitAction
 ldl -2
 push 0
 native 720, 2, none
 ret 1

; Item: out of the inventory, and its HP and cure on the target.
party_item:
 ldl -2
 native 692, 1, int
 stl 4
 ldl -2
 push 0
 native 697, 2, int
 stl 2
 ldl 4
 native 808, 1, none
 ldl -2
 ldl 2
 native 710, 2, none
 ldl -2
 push 11
 native 720, 2, none
 push 12
 sleep
 ldl 2
 ldl 4
 native 802, 1, int
 call Heal
 ldl 2
 ldl 4
 native 806, 1, int
 native 718, 2, none
 ldl -2
 call WaitAction
 ldl -2
 push 0
 native 720, 2, none
 ret 1

; Defend: Defense raised by half of itself until the unit's next turn.
party_defend:
 ldl -2
 push 1
 push 1
 ldl -2
 native 745, 1, int
 push 2
 divi
 native 753, 4, none
 ret 1

; Escape and Retreat: "逃走了……", the unit fades and leaves the field.
party_escape:
 pushs "\xb0\x6b\xa8\xab\xa4\x46\xa1\x4b\xa1\x4b"
 push 60
 native 524, 2, none
 ldl -2
 push 30
 native 664, 2, none
 push 31
 sleep
 ldl -2
 native 733, 1, none
 ret 1

; A monster's turn (unit): one behaviour, an attack on the nearest party
; member within a cell, walking up to it first; the choice walks it toward
; the party when nobody is in reach this turn.
.func MonsterTurn 1
 reserve 1           ; 1 the target
 ldl -2
 native 688, 1, none
 ldl -2
 push 1
 native 763, 2, none
 ldl -2
 push 0              ; entry 0
 push 0              ; action code 0, an attack
 push 0              ; on the nearest opponent in reach
 push 1              ; weight
 pushf 1.0           ; reach in cells
 push 0
 native 764, 7, none
 ldl -2
 native 765, 1, none
 ldl -2
 call WaitWalk
 ldl -2
 native 691, 1, int
 jnz monster_done
 ldl -2
 native 696, 1, int
 push 0
 gti
 jz monster_done
 ldl -2
 push 0
 native 697, 2, int
 stl 1
 ldl -2
 ldl 1
 native 710, 2, none
 ldl -2
 push 2
 native 720, 2, none
 push 15
 sleep
 ldl 1
 ldl -2
 native 744, 1, int
 ldl 1
 native 745, 1, int
 push 2
 divi
 subi
 call AtLeastOne
 call Hit
 ldl -2
 call WaitAction
 ldl -2
 push 0
 native 720, 2, none
monster_done:
 ret 1

; ---------------------------------------------------------------- outcomes

; A blow (target, damage): the number over the target (white on a monster,
; red on the party), the HP taken, and the target flinches or falls.
.func Hit 2
 reserve 1           ; 1 the HP left
 pushs "Popup"
 ldl -3
 ldl -3
 native 713, 1, int
 push 0x40000000
 and
 lnot
 ldl -2
 push 0
 spawn
 ldl -3
 native 739, 1, int
 ldl -2
 subi
 stl 1
 ldl 1
 push 0
 gti
 jnz hit_stands
 ldl -3
 push 0
 native 736, 2, none
 ldl -3
 native 703, 1, none
 ret 2
hit_stands:
 ldl -3
 ldl 1
 native 736, 2, none
 ldl -3
 push 10
 native 720, 2, none
 pushs "Recover"
 ldl -3
 push 0
 push 0
 push 0
 spawn
 ret 2

; Healing (target, amount): a green number and the HP, which a party
; member's own limit keeps within its maximum.
.func Heal 2
 ldl -2
 push 0
 gti
 jz heal_done
 pushs "Popup"
 ldl -3
 push 2
 ldl -2
 push 0
 spawn
 ldl -3
 ldl -3
 native 739, 1, int
 ldl -2
 addi
 native 736, 2, none
heal_done:
 ret 2

; A number rising over a unit for 40 updates (unit, style, number); runs
; beside the turn.
.func Popup 3
 reserve 2           ; 1 the overlay, 2 updates left
 ldl -4
 native 726, 1, none
 ldl -3
 ldl -2
 native 771, 2, int
 stl 1
 ldl 1
 ldl -4
 native 647, 1, float
 ldl -4
 native 648, 1, float
 ldl -4
 native 728, 1, float
 addf
 pushf 20.0
 addf
 ldl -4
 native 649, 1, float
 native 773, 4, none
 push 40
 stl 2
popup_rise:
 ldl 1
 pushf 0.0
 pushf 1.5
 pushf 0.0
 native 774, 4, none
 push 1
 sleep
 decl 2
 ldl 2
 push 0
 gti
 jnz popup_rise
 ldl 1
 native 772, 1, none
 ret 3

; After a flinch the unit stands again (unit), unless it has fallen or its
; own turn has begun meanwhile; runs beside the turn.
.func Recover 1
 ldl -2
 call WaitAction
 ldl -2
 native 716, 1, int
 push 1
 and
 jnz recover_done
 ldl -2
 native 723, 1, int
 jnz recover_done
 ldl -2
 push 0
 native 720, 2, none
recover_done:
 ret 1

; ---------------------------------------------------------------- waiting

; Until the unit's current action has played out, 90 updates at most
; (unit).
.func WaitAction 1
 reserve 1           ; 1 updates left
 push 90
 stl 1
wait_action:
 push 1
 sleep
 ldl -2
 native 721, 1, int
 native 626, 1, int
 jnz wait_action_done
 decl 1
 ldl 1
 push 0
 gti
 jnz wait_action
wait_action_done:
 ret 1

; Until the unit's walk is over (unit).
.func WaitWalk 1
wait_walk:
 ldl -2
 native 724, 1, int
 jz wait_walk_done
 push 1
 sleep
 jmp wait_walk
wait_walk_done:
 ret 1

; The number, or 1 when it is less (n).
.func AtLeastOne 1
 ldl -2
 push 1
 lti
 jz at_least_keep
 push 1
 retv 1
at_least_keep:
 ldl -2
 retv 1
