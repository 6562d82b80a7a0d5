; An installer that ships kiveu.dll and asks it, as an installer would,
; which product a scenario key stands for: it shows the product's
; identifier, revision, seats and expiration on a page, or in silent mode
; (/S) writes them to a log. The key and the database come from the command
; line:
;
;   kiveu-example.exe [/S] /KEY=2001 /DB=C:\path\products.sif [/LOG=C:\path\kiveu.log]
;
; KEY is a decimal 32-bit integer, written as NSIS writes numbers (no sign
; but a minus, no leading zeros); anything else stops the installer with a
; usage line and exit code 2. A lookup that fails is reported with the
; library's result code and its name (16 KIV_ERR_NOT_FOUND: no entry carries
; the key, 12 KIV_ERR_OPEN: the database cannot be opened); the code is also
; the installer's exit code, and the installer stops before installing.
;
; Build: makensis [-DKIVEU_DLL=path\to\kiveu.dll] [-DOUTFILE=setup.exe] kiveu-example.nsi
; (by default the DLL of the release zip this example comes in).

Unicode true
!include FileFunc.nsh
!include LogicLib.nsh
!include nsDialogs.nsh

!ifndef KIVEU_DLL
  !define KIVEU_DLL "../../bin/kiveu.dll"
!endif
!ifndef OUTFILE
  !define OUTFILE "kiveu-example.exe"
!endif

Name "kiveu example"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$TEMP\kiveu-example"

Var Key
Var Database
Var Log
Var Version
Var Result
Var ProductIdentifier
Var ProductRevision
Var Seats
Var ExpirationType
Var ExpirationValue

Page custom ProductPage
Page instfiles

; Appends one line to the log.
!macro LogLine text
  FileOpen $9 "$Log" a
  FileSeek $9 0 END
  FileWrite $9 "${text}$\r$\n"
  FileClose $9
!macroend

Function .onInit
  ${GetParameters} $0
  ${GetOptions} $0 "/KEY=" $Key
  ${GetOptions} $0 "/DB=" $Database
  ${GetOptions} $0 "/LOG=" $Log
  ${If} $Log == ""
    StrCpy $Log "$EXEDIR\kiveu-example.log"
  ${EndIf}
  Delete "$Log"

  ; A key as IntOp reads it back; "12x", "0x10", "" or one past int32's
  ; range reads back as another text.
  IntOp $0 $Key + 0
  ${If} $Key == ""
  ${OrIf} $0 != $Key
    !insertmacro LogLine "usage: kiveu-example.exe [/S] /KEY=N /DB=PATH [/LOG=PATH] (KEY: a decimal 32-bit integer, not '$Key')"
    ${IfNot} ${Silent}
      MessageBox MB_ICONSTOP "usage: kiveu-example.exe [/S] /KEY=N /DB=PATH [/LOG=PATH]$\r$\nKEY must be a decimal 32-bit integer."
    ${EndIf}
    SetErrorLevel 2
    Abort
  ${EndIf}

  ; The DLL goes to the installer's own temporary folder and is called
  ; there by its full path. Its exports are cdecl: "?c".
  InitPluginsDir
  File "/oname=$PLUGINSDIR\kiveu.dll" "${KIVEU_DLL}"

  ; GetKivVersion fills a KivVersion of 2096 bytes; the first fields are the
  ; structure size, the product name (256 chars), the product version (four
  ; ints) and its text (256 chars).
  System::Alloc 2096
  Pop $1
  System::Call '"$PLUGINSDIR\kiveu.dll"::GetKivVersion(p r1) i .r0 ?c'
  System::Call "*$1(i, &m256, i .r2, i .r3, i .r4, i .r5, &m256 .r6)"
  System::Free $1
  StrCpy $Version "kiveu $2.$3.$4.$5 ($6)"
  !insertmacro LogLine "$Version"
  !insertmacro LogLine "key=$Key"

  ; kivInst_getKivProductInfoW(int32 key, const wchar_t* path, InstallerProductInfo* info):
  ; the path as a wide string ("w"), so any folder name works, whatever the
  ; ANSI code page can spell; the 92-byte record written only on success.
  System::Alloc 92
  Pop $1
  System::Call '"$PLUGINSDIR\kiveu.dll"::kivInst_getKivProductInfoW(i $Key, w "$Database", p r1) i .r0 ?c'
  StrCpy $Result $0
  ; kiv_result_name(int32 result) names the code ("m": an 8-bit text).
  System::Call '"$PLUGINSDIR\kiveu.dll"::kiv_result_name(i $Result) m .r7 ?c'
  !insertmacro LogLine "result=$Result $7"
  ${If} $Result != 0
    System::Free $1
    ${IfNot} ${Silent}
      MessageBox MB_ICONSTOP "kiveu found no product for key $Key in $Database (result $Result, $7)."
    ${EndIf}
    SetErrorLevel $Result
    Abort
  ${EndIf}
  ; The record's layout (kiveu.h): productIdentifier at byte 4 (int16),
  ; productRevision at 8, seatNumber at 44, expirationType at 68 (int16),
  ; expirationValue at 72; the bytes between are skipped ("&vN").
  System::Call "*$1(i, h .r2, &v2, i .r3, &v32, i .r4, &v20, h .r5, &v2, i .r6)"
  System::Free $1
  StrCpy $ProductIdentifier $2
  StrCpy $ProductRevision $3
  StrCpy $Seats $4
  StrCpy $ExpirationType $5
  StrCpy $ExpirationValue $6
FunctionEnd

Function ProductPage
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 12u "$Version"
  Pop $0
  ${NSD_CreateLabel} 0 20u 100% 12u "Product $ProductIdentifier, revision $ProductRevision"
  Pop $0
  ${NSD_CreateLabel} 0 36u 100% 12u "Seats: $Seats"
  Pop $0
  ${NSD_CreateLabel} 0 52u 100% 12u "Expiration: type $ExpirationType, value $ExpirationValue"
  Pop $0
  nsDialogs::Show
FunctionEnd

Section "Install"
  !insertmacro LogLine "productIdentifier=$ProductIdentifier"
  !insertmacro LogLine "productRevision=$ProductRevision"
  !insertmacro LogLine "seatNumber=$Seats"
  !insertmacro LogLine "expirationType=$ExpirationType"
  !insertmacro LogLine "expirationValue=$ExpirationValue"
SectionEnd
