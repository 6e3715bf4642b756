// The test relay: it plays the conference server for participants in other
// processes, over UDP on 127.0.0.1, on a port the OS chooses (printed as
// the first line of its output).
//
// Rules:
// - A datagram's first byte is its kind (relay_wire.h). A participant
//   announces itself with a hello (0xF1); once the expected number has,
//   every one gets the start (0xF2). Done (0xF3, byte 1 the participant's
//   round R) from all gives each its finish (0xF4, byte 1 its R): a
//   barrier, which participants may pass several times. Every bye (0xF5)
//   is answered with a farewell (0xF7); the relay ends when every
//   participant said bye and it then heard nothing for 0.3 s (or, failing,
//   after its time limit). A note (0xF6) goes, as it came, to every other
//   participant still here: what participants sequence their steps by.
// - Control datagrams may be lost like any other: a participant says its
//   message again until the answer comes, and the relay answers a repeat
//   as the first. A hello from a participant already started gets the
//   start again; a done of a round already finished gets that finish again
//   and holds up nothing; a bye gets a farewell each time, also after the
//   last one, while the relay lingers. A note is not answered: a
//   participant that needs one to arrive says it again until what it asked
//   for happens. With RTC_RELAY_DROP_FIRST_CONTROL=1 in its environment
//   the relay loses on purpose the first control datagram of each kind
//   each participant sends it and the first of each kind it sends each
//   participant (lost before it is captured), and says how many at its
//   end ("relay: lost on purpose: ...").
// - A hello after the start admits a participant at once (a late joiner,
//   or one coming back after it left: from a new socket, whose entry then
//   replaces the old one of its number, or from its old socket) and gives
//   it the start. Then the relay brings it up to date, as a server does a
//   newcomer: it sends it every PDU that changed the registry so far, in
//   order (key and object indications, deletions, parameter and edit
//   updates), once its link is up: 0.5 s after its first media packet of
//   kind 4, 5 or 9 (the empty and keep-alive packets the media layer sends
//   toward the server once its streams are open; a viewer sends nothing of
//   the data conference before it has something to change), or at once
//   with its first kind-6 frame, before that frame is handled. Until then
//   no kind-6 frame goes to it: what changes the registry meanwhile comes
//   with the history, in its place.
// - With --silence-limit S, a participant that sent nothing for S seconds
//   (a killed process) is taken as gone: nothing more goes to it, it no
//   longer holds up a barrier or the end, and what it sends is ignored
//   until it says hello again.
// - Kind 6 carries one frame (UDP_Header) and one core PDU, read with the
//   core's own readers. By PDU type:
//     161 register key: 162 to the requester (a leading 32-bit word, result
//         0, the key's id), then 163 to every participant, the requester
//         too, as a server announces a registration to its owner as well
//         (the owner's registry objects send what they queued only then);
//     168 register objects: each object gets the next 1-based index of its
//         key (an object name seen before in that key keeps its index);
//         169 (leading word, the records with their ids, result 0 each) to
//         the requester, then 170 to every participant;
//     166 delete key, 173 delete object: 167 and 174 to every participant;
//     200, 203, 223 and user data (types below 128): relayed unchanged to the
//         other participants, and to the sender too when is_uniform is set;
//     222 keep-alive: dropped and counted.
//   Segmented requests are not reassembled: participants keep registry
//   requests within one segment.
// - Kinds 4 and 5 carry the screen share's RTP and RTCP as the media layer
//   sends them (protected when SRTP is on): RTP makes its sender the sharer
//   and goes unchanged to every other participant; RTCP goes from the
//   sharer to every other participant and from a viewer to the sharer
//   (to every other participant while no sharer is known). An empty kind 4
//   or 5, one whose header's version is not 2 (the media layer's empty
//   packet) and kind 9 (the STUN keep-alive) are keep-alives toward the
//   server: dropped and counted. Any of kinds 4, 5 and 9 from a sender
//   that has not said hello (its hello lost, or still on its way) is
//   dropped and counted apart ("before their hello"), not as malformed.
//   With --aux-dump every kind-4 packet the relay saw is appended to that
//   file as a 32-bit big-endian length and the packet, for an independent
//   check of its protection.
// - Every datagram the relay receives is written, with its source and
//   destination ports, to the pcap named with --pcap by the example's pcap
//   writer (Ethernet, IPv4, UDP), as it arrives; the file is complete once
//   the relay ends. The screen share's RTP (kind 4) and RTCP (kind 5) are
//   written without the kind byte, as UDP to ports 5004 and 5005, so a
//   dissector reads them as they are (tshark -d udp.port==5004,rtp
//   -d udp.port==5005,rtcp);
//   everything else goes to the relay's own port as received.
// - With --corrupt FROM-TO (seconds since the relay started, decimals
//   allowed) or --corrupt-frames FROM-TO (the numbers, from 1, of the
//   genuine kind-6 frames the relay sends, for runs whose timing varies),
//   every kind-6 frame the relay sends inside the window is followed by one
//   damaged frame to the same participant (dataconf_relay_corrupt.h:
//   truncated and split frames, random bytes, oversized length fields,
//   wrong PDU types, cursor bitmaps with 4096-byte masks, registry values
//   of the wrong length, key names with 30-digit numbers, annotation edits
//   with garbage bodies), drawn from a generator seeded with --seed
//   (default 1). The genuine frames still go through unchanged; without
//   the option nothing is damaged. The relay's log then counts the damaged
//   frames of each kind ("relay: damaged frames sent: ...") and when the
//   first and the last went out ("relay: damage sent from monotonic us A
//   to B", the clock the endpoints' records use). Damaged frames
//   are sent, not received: the pcap does not hold them.
// - Exit code 0 when every participant said goodbye, 1 otherwise (2 for a
//   window that does not read).
//
// The command line (kept stable: other programs start the relay):
//   dataconf_relay --participants N --pcap FILE [--seconds LIMIT]
//                  [--aux-dump FILE] [--silence-limit SECONDS]
//                  [--corrupt FROM-TO | --corrupt-frames FROM-TO] [--seed N]
// (each option explained at the top of dataconf_relay.cc).
// Its first line on stdout is the UDP port it listens on (127.0.0.1).
#ifndef TESTS_DATACONF_DATACONF_RELAY_H
#define TESTS_DATACONF_DATACONF_RELAY_H

#endif  // TESTS_DATACONF_DATACONF_RELAY_H
