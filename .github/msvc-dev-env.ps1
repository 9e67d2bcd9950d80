# Enters Visual Studio's x64 developer environment (what the "x64 Native Tools
# Command Prompt" sets: cl, link, the SDK, CMake and Ninja on PATH) and hands
# it to the job's later steps through GITHUB_ENV. Visual Studio's own vswhere
# and Launch-VsDevShell.ps1 do it, so no action, and no Node runtime, is in
# between.
#
#   pwsh ./.github/msvc-dev-env.ps1      (in a hosted job's step)
$ErrorActionPreference = 'Stop'

$vswhere = Join-Path ${env:ProgramFiles(x86)} 'Microsoft Visual Studio\Installer\vswhere.exe'
$vs = & $vswhere -latest -products * -requires Microsoft.VisualStudio.Component.VC.Tools.x86.x64 -property installationPath
if (-not $vs) {
    throw "msvc-dev-env: vswhere found no Visual Studio with the x64 C++ tools (Microsoft.VisualStudio.Component.VC.Tools.x86.x64)"
}

$before = @{}
Get-ChildItem env: | ForEach-Object { $before[$_.Name] = $_.Value }
& (Join-Path $vs 'Common7\Tools\Launch-VsDevShell.ps1') -Arch amd64 -HostArch amd64 -SkipAutomaticLocation
$changed = @(Get-ChildItem env: | Where-Object { $before[$_.Name] -cne $_.Value })
if (-not ($changed | Where-Object Name -eq 'VCToolsInstallDir')) {
    throw "msvc-dev-env: Launch-VsDevShell.ps1 of $vs set no VCToolsInstallDir: the x64 developer environment was not entered"
}

# Only what the developer shell changed: the runner's own variables stay its
# own. The delimited form holds a value of any content.
foreach ($variable in $changed) {
    Add-Content -Path $env:GITHUB_ENV -Encoding utf8 -Value "$($variable.Name)<<TOLVANE_ENV_END`n$($variable.Value)`nTOLVANE_ENV_END"
}
Write-Output "msvc-dev-env: Visual Studio at $vs; $($changed.Count) variables handed on; cl is $((Get-Command cl.exe).Source)"
