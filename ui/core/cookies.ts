// Small cookie helpers; values are URI-encoded text.
export const ONE_YEAR_SECONDS = 365 * 24 * 3600

export function readCookie(name: string): string | null {
  if (typeof document === 'undefined') return null
  for (const part of document.cookie.split(';')) {
    const [k, ...v] = part.trim().split('=')
    if (k === name) return decodeURIComponent(v.join('='))
  }
  return null
}

export function writeCookie(name: string, value: string, maxAge = ONE_YEAR_SECONDS): void {
  if (typeof document === 'undefined') return
  document.cookie = `${name}=${encodeURIComponent(value)}; path=/; max-age=${maxAge}; SameSite=Lax`
}

export function readBoolCookie(name: string): boolean {
  return readCookie(name) === 'true'
}

export function writeBoolCookie(name: string, value: boolean): void {
  writeCookie(name, value ? 'true' : 'false')
}
