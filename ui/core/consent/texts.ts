// The words of the cookie banner and dialog, and the dialog's cookie groups in their order.
export const CONSENT_TITLE = 'We use cookies'
export const CONSENT_TEXT =
  'We use cookies and similar technologies to enhance your browsing experience, analyze site traffic, and personalize content.'

export type ConsentEntryId = 'preferences' | 'analytics' | 'ads'

export interface ConsentGroup {
  name: string
  entries: { id: ConsentEntryId; name: string; description: string; necessary: boolean }[]
}

export const CONSENT_GROUPS: ConsentGroup[] = [
  {
    name: 'Necessary',
    entries: [{ id: 'preferences', name: 'Preferences', description: 'Remembers your cookie consent preferences.', necessary: true }],
  },
  {
    name: 'Optional',
    entries: [
      { id: 'analytics', name: 'Analytics', description: 'Helps us understand how visitors interact with the website.', necessary: false },
      { id: 'ads', name: 'Advertising', description: 'Used to deliver personalized advertisements.', necessary: false },
    ],
  },
]
