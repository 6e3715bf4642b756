// The call types of the proxy's whiteboard, screen-share and annotation
// operations: the operation that posts a call message to "MAIN" and the
// dispatcher that runs it there (call_dispatch.cc) use these names, so the
// two sides cannot drift apart. The ranges each kind of message takes are
// in call_msg.h; the conference calls are in conf_proxy.h.
#ifndef DATACONF_APIPROXY_CALL_IDS_H
#define DATACONF_APIPROXY_CALL_IDS_H

#include <cstdint>

// The whiteboard (CWbCallMsg) operations.
constexpr uint16_t kWbNewDoc = 400;
constexpr uint16_t kWbNewPage = 401;
constexpr uint16_t kWbDeleteDoc = 402;
constexpr uint16_t kWbDeletePage = 403;
constexpr uint16_t kWbSetCurrentPage = 404;
constexpr uint16_t kWbSetDispSize = 405;
constexpr uint16_t kWbSetPageOrg = 406;
constexpr uint16_t kWbSetZoom = 407;
constexpr uint16_t kWbGetSurfaceBmp = 408;
constexpr uint16_t kWbGetDocCount = 409;
constexpr uint16_t kWbGetDocIdByIndex = 410;
constexpr uint16_t kWbGetDocIndexById = 411;
constexpr uint16_t kWbGetPageCount = 412;
constexpr uint16_t kWbGetPageIdByNo = 413;
constexpr uint16_t kWbGetPageNoById = 414;
constexpr uint16_t kWbGetPageInfo = 415;
constexpr uint16_t kWbGetDocInfo = 416;
constexpr uint16_t kWbSetBgColor = 417;
constexpr uint16_t kWbSetDispMode = 418;
constexpr uint16_t kWbGetSyncInfo = 419;
constexpr uint16_t kWbSaveAsPic = 420;
constexpr uint16_t kWbSetPageBgColor = 421;
constexpr uint16_t kWbNewDocPageSize = 422;
constexpr uint16_t kWbAnnotMsg = 423;
constexpr uint16_t kWbFlushCurrentPage = 424;
constexpr uint16_t kWbStartRecv = 425;
constexpr uint16_t kWbStopRecv = 426;
constexpr uint16_t kWbGetCurrentWbPageInfo = 427;
constexpr uint16_t kWbStartWatch = 428;
constexpr uint16_t kWbSetRecordSurface = 429;

// The screen-share (CAsCallMsg) operations.
constexpr uint16_t kAsCallResetToH265 = 481;
constexpr uint16_t kAsCallMediaMessage = 482;
constexpr uint16_t kAsCallPrepareShare = 491;
constexpr uint16_t kAsCallStartShare = 492;
constexpr uint16_t kAsCallSetShareType = 501;
constexpr uint16_t kAsCallStop = 503;
constexpr uint16_t kAsCallRecvStart = 506;
constexpr uint16_t kAsCallSetParam = 508;
constexpr uint16_t kAsCallGetParam = 509;  // dispatched; no operation here posts it
constexpr uint16_t kAsCallGetScreenData = 510;
constexpr uint16_t kAsCallRemoteControl = 512;
constexpr uint16_t kAsCallInputWndMsg = 513;
constexpr uint16_t kAsCallGetAppList = 514;  // dispatched; no operation here posts it
constexpr uint16_t kAsCallSetSharingApp = 515;
constexpr uint16_t kAsCallFlushScreenData = 517;
constexpr uint16_t kAsCallAttach = 518;
constexpr uint16_t kAsCallDetach = 519;
constexpr uint16_t kAsCallTransparentWindow = 522;
constexpr uint16_t kAsCallDisplayCount = 524;
constexpr uint16_t kAsCallDisplayInfo = 525;
constexpr uint16_t kAsCallSharingDisplay = 527;
constexpr uint16_t kAsCallSetCamera = 528;
constexpr uint16_t kAsCallAnnoWndState = 538;
constexpr uint16_t kAsCallBgColor = 539;
constexpr uint16_t kAsCallResolution = 540;
constexpr uint16_t kAsCallCpuDetect = 543;
constexpr uint16_t kAsCallEndAnnotation = 551;
constexpr uint16_t kAsCallInitResources = 552;
constexpr uint16_t kAsCallRegCustomerAnnot = 553;
constexpr uint16_t kAsCallViewUpdatePageDe = 578;
constexpr uint16_t kAsCallBeginAnnotation = 579;
constexpr uint16_t kAsCallReserved = 580;  // dispatched; no operation here posts it
constexpr uint16_t kAsCallCleanAnnoResource = 581;
constexpr uint16_t kAsCallUpdateCapRotation = 1200;  // dispatched; no operation here posts it
constexpr uint16_t kAsCallStopRecv = 1201;
constexpr uint16_t kAsCallGetCamera = 1202;
constexpr uint16_t kAsCallHeartbeat = 1203;
constexpr uint16_t kAsCallMouseInfo = 1204;

// The screen-share reports carried to "MAIN" (CAsCallMsg).
constexpr uint16_t kAsCallAnnotationBg = 537;
constexpr uint16_t kAsCallScreenSize = 541;
constexpr uint16_t kAsCallResetCapThread = 545;

// The annotation (CAnnotCallMsg) operations.
constexpr uint16_t kAnnotInitResource = 1000;
constexpr uint16_t kAnnotRegCustomerType = 1001;
constexpr uint16_t kAnnotCreateStart = 1003;
constexpr uint16_t kAnnotCreateUpdate = 1004;
constexpr uint16_t kAnnotCreateDone = 1005;
constexpr uint16_t kAnnotSelectStart = 1006;
constexpr uint16_t kAnnotSelectUpdate = 1007;
constexpr uint16_t kAnnotSelectDone = 1008;
constexpr uint16_t kAnnotLaserStart = 1009;
constexpr uint16_t kAnnotLaserMove = 1010;
constexpr uint16_t kAnnotLaserStop = 1011;
constexpr uint16_t kAnnotTextCreate = 1012;
constexpr uint16_t kAnnotTextUpdate = 1013;
constexpr uint16_t kAnnotTextGetInfo = 1014;
constexpr uint16_t kAnnotEditStart = 1015;
constexpr uint16_t kAnnotEditUpdate = 1016;
constexpr uint16_t kAnnotEditDone = 1017;
constexpr uint16_t kAnnotHitTest = 1018;
constexpr uint16_t kAnnotHitTestRect = 1019;
constexpr uint16_t kAnnotHitTestLine = 1020;
constexpr uint16_t kAnnotSetSelect = 1021;
constexpr uint16_t kAnnotDelete = 1022;
constexpr uint16_t kAnnotSetPen = 1023;
constexpr uint16_t kAnnotSetBrush = 1024;
constexpr uint16_t kAnnotGetInfo = 1025;
constexpr uint16_t kAnnotNameDisplay = 1026;
constexpr uint16_t kAnnotNewPage = 1027;
constexpr uint16_t kAnnotDeletePage = 1028;
constexpr uint16_t kAnnotSetCurrentPage = 1029;
constexpr uint16_t kAnnotGetCurrentPage = 1030;
constexpr uint16_t kAnnotClear = 1031;
constexpr uint16_t kAnnotExistDets = 1032;
constexpr uint16_t kAnnotOwnerWindow = 1033;
constexpr uint16_t kAnnotAddName = 1034;
constexpr uint16_t kAnnotWindowAttribute = 1035;

#endif  // DATACONF_APIPROXY_CALL_IDS_H
